#include "ui/win32/Win32Controls.h"

#include <algorithm>
#include <limits>

#include "ui/win32/Win32Text.h"

namespace korvalen::ui::win32 {

bool shownWithinForm(HWND control) {
    for (HWND w = control; w != nullptr; w = ::GetParent(w)) {
        if ((::GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD) == 0) return true;  // the form: not asked
        if ((::GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) == 0) return false;
    }
    return true;
}

std::string windowText(HWND window, bool* exact) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return toCp1252(text, exact);
}

void setWindowText(HWND window, const std::string& text) {
    const std::wstring wide = toWide(text);
    const int length = ::GetWindowTextLengthW(window);
    if (length == static_cast<int>(wide.size())) {
        std::wstring current(static_cast<std::size_t>(length) + 1, L'\0');
        current.resize(static_cast<std::size_t>(::GetWindowTextW(window, current.data(), length + 1)));
        if (current == wide) return;
    }
    ::SetWindowTextW(window, wide.c_str());
}

void Win32Label::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    repaint();
}

void Win32Label::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    repaint();
}

// A scan sets its labels for every file; only a change is drawn.
void Win32Label::setCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    repaint();
}

void Win32Label::repaint() const { ::InvalidateRect(container_, &place_, TRUE); }

bool Win32TextBox::textIsWindows1252() const {
    bool exact = true;
    windowText(handle_, &exact);
    return exact;
}

// While its drawing is held the list's own shown state is kept by this object: turning drawing
// off may clear the window's visible style, and turning it on sets it.
void Win32ListBox::setVisible(bool visible) {
    if (held_) applyHeld();
    NativeControl::setVisible(visible);
}

bool Win32ListBox::visible() const { return held_ ? shownWithinForm(::GetParent(handle_)) : NativeControl::visible(); }

void Win32ListBox::holdDrawing() {
    // A hidden list draws nothing, and turning its drawing on again would show it.
    if (held_ || (::GetWindowLongPtrW(handle_, GWL_STYLE) & WS_VISIBLE) == 0) return;
    held_ = true;
    firstChanged_ = std::numeric_limits<int>::max();
    ::SendMessageW(handle_, WM_SETREDRAW, FALSE, 0);
    paints_.hold(*this);
}

void Win32ListBox::applyHeld() {
    paints_.drop(*this);
    if (!held_) return;
    held_ = false;
    ::SendMessageW(handle_, WM_SETREDRAW, TRUE, 0);
    // Only the lines from the first one changed down are drawn again, with the next paint message
    // (which the message loop gives once per look): lines added below the visible ones draw none.
    RECT changed{};
    ::GetClientRect(handle_, &changed);
    RECT line{};
    if (firstChanged_ > 0 && ::SendMessageW(handle_, LB_GETITEMRECT, static_cast<WPARAM>(firstChanged_),
                                            reinterpret_cast<LPARAM>(&line)) != LB_ERR) {
        changed.top = std::max(changed.top, line.top);
    }
    if (changed.top < changed.bottom) ::InvalidateRect(handle_, &changed, TRUE);
}

void Win32ListBox::clear() {
    holdDrawing();
    firstChanged_ = 0;
    ::SendMessageW(handle_, LB_RESETCONTENT, 0, 0);
}

void Win32ListBox::addItem(const std::string& item) {
    holdDrawing();
    const LRESULT added = ::SendMessageW(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(item).c_str()));
    firstChanged_ = added < 0 ? 0 : std::min(firstChanged_, static_cast<int>(added));
}

int Win32ListBox::listCount() const { return static_cast<int>(::SendMessageW(handle_, LB_GETCOUNT, 0, 0)); }

int Win32ListBox::listIndex() const {
    const LRESULT selected = ::SendMessageW(handle_, LB_GETCURSEL, 0, 0);
    return selected == LB_ERR ? -1 : static_cast<int>(selected);
}

std::string Win32ListBox::list(int index) const {
    const LRESULT length = ::SendMessageW(handle_, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (index < 0 || length == LB_ERR) return {};
    std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied =
        ::SendMessageW(handle_, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.data()));
    line.resize(copied == LB_ERR ? 0 : static_cast<std::size_t>(copied));
    return toCp1252(line);
}

Win32ProgressBar::Win32ProgressBar(HWND handle, int max, HeldPaints& paints)
    : NativeControl(handle), max_(max), paints_(paints) {
    ::SendMessageW(handle_, PBM_SETRANGE32, 0, max_);
}

void Win32ProgressBar::setMax(int max) {
    max_ = max;
    ::SendMessageW(handle_, PBM_SETRANGE32, 0, max_);
}

void Win32ProgressBar::setValue(int value) {
    value_ = value;
    // The bar draws itself at once on a new position; it is given the last one once per frame.
    paints_.hold(*this);
}

void Win32ProgressBar::applyHeld() { ::SendMessageW(handle_, PBM_SETPOS, static_cast<WPARAM>(value_), 0); }

std::string Win32TabStrip::selectedCaption() const {
    const LRESULT selected = ::SendMessageW(handle_, TCM_GETCURSEL, 0, 0);
    if (selected < 0 || static_cast<std::size_t>(selected) >= tabs_.size()) return {};
    return tabs_[static_cast<std::size_t>(selected)].caption;
}

}  // namespace korvalen::ui::win32
