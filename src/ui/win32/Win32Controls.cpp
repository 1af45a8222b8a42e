#include "ui/win32/Win32Controls.h"

#include <algorithm>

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
    paints_.hold(*this);
}

void Win32Label::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    paints_.hold(*this);
}

// A scan sets its labels for every file; only a change is drawn.
void Win32Label::setCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    paints_.hold(*this);
}

bool Win32Label::applyHeld(Flush /*flush*/) {
    ::InvalidateRect(container_, &place_, TRUE);
    return true;
}

bool Win32TextBox::textIsWindows1252() const {
    bool exact = true;
    windowText(handle_, &exact);
    return exact;
}

namespace {

// What may read the native list's lines or let the user reach one it does not hold yet.
bool needsAllLines(UINT message) {
    if (message >= LB_ADDSTRING && message <= LB_MSGMAX) return true;
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return true;
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return message != WM_MOUSEMOVE;
    switch (message) {
        case WM_PAINT:
        case WM_VSCROLL:
        case WM_HSCROLL:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
        case WM_GETOBJECT:
        case WM_SETFOCUS: return true;
        default: return false;
    }
}

bool sameLook(const SCROLLBARINFO& a, const SCROLLBARINFO& b) {
    return ::EqualRect(&a.rcScrollBar, &b.rcScrollBar) != FALSE && a.xyThumbTop == b.xyThumbTop &&
           a.xyThumbBottom == b.xyThumbBottom && std::ranges::equal(a.rgstate, b.rgstate);
}

}  // namespace

Win32ListBox::Win32ListBox(HWND handle, HeldPaints& paints) : NativeControl(handle), paints_(paints) {
    ::SetWindowSubclass(handle_, procedure, 1, reinterpret_cast<DWORD_PTR>(this));
}

Win32ListBox::~Win32ListBox() {
    paints_.drop(*this);
    ::RemoveWindowSubclass(handle_, procedure, 1);
}

LRESULT CALLBACK Win32ListBox::procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                         DWORD_PTR self) {
    auto* list = reinterpret_cast<Win32ListBox*>(self);
    if (message == WM_SIZE) list->thumbStill_ = false;
    if (!list->ownMessage_ && needsAllLines(message)) list->giveHeldLines();
    if (message == WM_NCDESTROY) ::RemoveWindowSubclass(handle, procedure, 1);
    return ::DefSubclassProc(handle, message, wParam, lParam);
}

LRESULT Win32ListBox::send(UINT message, WPARAM wParam, LPARAM lParam) const {
    const bool outer = ownMessage_;
    ownMessage_ = true;
    const LRESULT result = ::SendMessageW(handle_, message, wParam, lParam);
    ownMessage_ = outer;
    return result;
}

bool Win32ListBox::applyHeld(Flush flush) {
    if (flush == Flush::All || heldLinesShow()) {
        giveHeldLines();
        return true;
    }
    return false;
}

bool Win32ListBox::heldLinesShow() {
    // A hidden list shows nothing; drawn again, it asks for every line first.
    if (!shownWithinForm(handle_)) return false;
    if (cleared_) return true;
    if (held_.empty() || thumbStill_) return false;
    const auto lines = static_cast<int>(send(LB_GETCOUNT));
    const auto top = static_cast<int>(send(LB_GETTOPINDEX));
    const auto lineHeight = static_cast<int>(send(LB_GETITEMHEIGHT));
    RECT area{};
    ::GetClientRect(handle_, &area);
    if (lineHeight <= 0 || (lines - top) * lineHeight < area.bottom) return true;
    // Every held line lies below the visible ones: the scroll bar is all they change. It takes
    // their range without drawing, and the lines wait while its thumb looks the same.
    SCROLLBARINFO before{};
    before.cbSize = sizeof before;
    ::GetScrollBarInfo(handle_, OBJID_VSCROLL, &before);
    // A bar not shown yet, or with nothing to scroll, is the list's to show as its lines go in.
    if ((before.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_UNAVAILABLE)) != 0) return true;
    SCROLLINFO range{};
    range.cbSize = sizeof range;
    range.fMask = SIF_RANGE;
    range.nMax = lines + static_cast<int>(held_.size()) - 1;
    ::SetScrollInfo(handle_, SB_VERT, &range, FALSE);
    SCROLLBARINFO after{};
    after.cbSize = sizeof after;
    ::GetScrollBarInfo(handle_, OBJID_VSCROLL, &after);
    if (!sameLook(before, after)) return true;
    thumbStill_ = thumbAtTopAndSmallest(after);
    return false;
}

bool Win32ListBox::thumbAtTopAndSmallest(const SCROLLBARINFO& look) const {
    SCROLLINFO range{};
    range.cbSize = sizeof range;
    range.fMask = SIF_ALL;
    if (::GetScrollInfo(handle_, SB_VERT, &range) == FALSE || range.nPos != range.nMin) return false;
    // A thumb's length is its share of the track, as the visible lines are of all lines, but never
    // under the system's smallest; one longer than its share is at the smallest and stays so as
    // lines are added, and at the top it stays there too. At the top, the thumb begins where the
    // first arrow ends, and the track lies between the two arrows.
    const long long track = (look.rcScrollBar.bottom - look.rcScrollBar.top) - 2LL * look.xyThumbTop;
    const long long lines = static_cast<long long>(range.nMax) - range.nMin + 1;
    const long long thumb = look.xyThumbBottom - look.xyThumbTop;
    return lines > 0 && range.nPage > 0 && (thumb - 1) * lines > track * range.nPage;
}

void Win32ListBox::giveHeldLines() {
    paints_.drop(*this);
    thumbStill_ = false;
    if (!cleared_ && held_.empty()) return;
    // Drawing is off while the lines go in, so the list and its scroll bar are drawn once; a
    // hidden list is left as it is, since turning drawing on would show it.
    const bool shown = (::GetWindowLongPtrW(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown) send(WM_SETREDRAW, FALSE);
    if (cleared_) send(LB_RESETCONTENT);
    const int first = cleared_ ? 0 : static_cast<int>(send(LB_GETCOUNT));
    for (const std::wstring& line : held_) send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    cleared_ = false;
    held_.clear();
    if (!shown) return;
    send(WM_SETREDRAW, TRUE);
    // Only the lines from the first one added down are drawn again, with the next paint message.
    RECT changed{};
    ::GetClientRect(handle_, &changed);
    RECT line{};
    if (first > 0 && send(LB_GETITEMRECT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(&line)) != LB_ERR) {
        changed.top = std::max(changed.top, line.top);
    }
    if (changed.top < changed.bottom) ::InvalidateRect(handle_, &changed, TRUE);
}

void Win32ListBox::clear() {
    cleared_ = true;
    thumbStill_ = false;
    held_.clear();
    paints_.hold(*this);
}

void Win32ListBox::addItem(const std::string& item) {
    held_.push_back(toWide(item));
    paints_.hold(*this);
}

int Win32ListBox::listCount() const {
    const int given = cleared_ ? 0 : static_cast<int>(send(LB_GETCOUNT));
    return given + static_cast<int>(held_.size());
}

int Win32ListBox::listIndex() const {
    const LRESULT selected = cleared_ ? LB_ERR : send(LB_GETCURSEL);
    return selected == LB_ERR ? -1 : static_cast<int>(selected);
}

std::string Win32ListBox::list(int index) const {
    if (index < 0) return {};
    const int given = cleared_ ? 0 : static_cast<int>(send(LB_GETCOUNT));
    if (index >= given) {
        const auto at = static_cast<std::size_t>(index - given);
        return at < held_.size() ? toCp1252(held_[at]) : std::string();
    }
    const LRESULT length = send(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (length == LB_ERR) return {};
    std::wstring line(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT copied = send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.data()));
    line.resize(copied == LB_ERR ? 0 : static_cast<std::size_t>(copied));
    return toCp1252(line);
}

Win32ProgressBar::Win32ProgressBar(HWND handle, int max, HeldPaints& paints)
    : NativeControl(handle), max_(max), paints_(paints) {
    ::SendMessageW(handle_, PBM_SETRANGE32, 0, max_);
    given_ = static_cast<int>(::SendMessageW(handle_, PBM_GETPOS, 0, 0));
}

void Win32ProgressBar::setMax(int max) {
    max_ = max;
    ::SendMessageW(handle_, PBM_SETRANGE32, 0, max_);
    // The bar keeps its position within the new range.
    given_ = static_cast<int>(::SendMessageW(handle_, PBM_GETPOS, 0, 0));
    if (value_ != given_) paints_.hold(*this);
}

void Win32ProgressBar::setValue(int value) {
    value_ = value;
    paints_.hold(*this);
}

int Win32ProgressBar::filled(int value) const {
    RECT area{};
    ::GetClientRect(handle_, &area);
    return ::MulDiv(std::clamp(value, 0, max_), area.right - area.left, max_);
}

bool Win32ProgressBar::applyHeld(Flush flush) {
    if (value_ == given_) return true;
    if (flush == Flush::Frame && max_ > 0 && filled(value_) == filled(given_)) return false;
    ::SendMessageW(handle_, PBM_SETPOS, static_cast<WPARAM>(value_), 0);
    given_ = value_;
    return true;
}

std::string Win32TabStrip::selectedCaption() const {
    const LRESULT selected = ::SendMessageW(handle_, TCM_GETCURSEL, 0, 0);
    if (selected < 0 || static_cast<std::size_t>(selected) >= tabs_.size()) return {};
    return tabs_[static_cast<std::size_t>(selected)].caption;
}

}  // namespace korvalen::ui::win32
