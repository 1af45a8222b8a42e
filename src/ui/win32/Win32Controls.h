#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/Controls.h"
#include "forms/Layout.h"
#include "ui/win32/HeldPaints.h"
#include "ui/win32/Win32Api.h"

// The form's controls over native windows: each does what the form says and holds no decision.
namespace korvalen::ui::win32 {

// Whether `control` and every window between it and its top-level window are shown: visible to
// the form, even while the form itself is hidden.
bool shownWithinForm(HWND control);

template <typename Base>
class NativeControl : public Base {
public:
    explicit NativeControl(HWND handle) : handle_(handle) {}
    void setVisible(bool visible) override { ::ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE); }
    bool visible() const override { return shownWithinForm(handle_); }
    void setEnabled(bool enabled) override { ::EnableWindow(handle_, enabled ? TRUE : FALSE); }
    HWND handle() const { return handle_; }

protected:
    HWND handle_;
};

std::string windowText(HWND window, bool* exact = nullptr);
// Sets the text only when it differs, so a caption set for every scanned file repaints rarely.
void setWindowText(HWND window, const std::string& text);

class Win32Form : public NativeControl<forms::Form> {
public:
    using NativeControl::NativeControl;
    bool visible() const override { return ::IsWindowVisible(handle_) != FALSE; }
    std::string caption() const override { return windowText(handle_); }
    void setCaption(const std::string& caption) override { setWindowText(handle_, caption); }
};

// A label has no window of its own: its container draws it beneath every control it holds, and
// overlapping labels show one over the other as the layout stacks them. A change is the label's at
// once and marks its place for drawing at the next flush of `paints`: a scan names every file.
class Win32Label : public forms::Label, private HeldPaint {
public:
    Win32Label(HWND container, const RECT& place, std::string caption, bool visible, HeldPaints& paints)
        : container_(container), place_(place), caption_(std::move(caption)), visible_(visible), paints_(paints) {}
    ~Win32Label() override { paints_.drop(*this); }
    Win32Label(const Win32Label&) = delete;
    Win32Label& operator=(const Win32Label&) = delete;
    void setVisible(bool visible) override;
    bool visible() const override { return visible_ && shownWithinForm(container_); }
    void setEnabled(bool enabled) override;
    std::string caption() const override { return caption_; }
    void setCaption(const std::string& caption) override;

    // For the container's painting.
    HWND container() const { return container_; }
    const RECT& place() const { return place_; }
    bool shown() const { return visible_; }
    bool enabled() const { return enabled_; }

private:
    bool applyHeld(Flush flush) override;

    HWND container_;
    RECT place_;
    std::string caption_;
    bool visible_;
    bool enabled_ = true;
    HeldPaints& paints_;
};

class Win32TextBox : public NativeControl<forms::TextBox> {
public:
    // `focus` gives a control the focus now or, while its form is not active, when it becomes so.
    Win32TextBox(HWND handle, std::function<void(HWND)> focus) : NativeControl(handle), focus_(std::move(focus)) {}
    std::string text() const override { return windowText(handle_); }
    bool textIsWindows1252() const override;
    void setText(const std::string& text) override { setWindowText(handle_, text); }
    void setFocus() override { focus_(handle_); }

private:
    std::function<void(HWND)> focus_;
};

class Win32CommandButton : public NativeControl<forms::CommandButton> {
public:
    using NativeControl::NativeControl;
};

class Win32Frame : public NativeControl<forms::Frame> {
public:
    using NativeControl::NativeControl;
};

// Lines are the list's at once. The native list takes them at the next flush when they change what
// it shows (a line within its visible part, the scroll bar's thumb, a hidden list), and otherwise
// before the program waits or as soon as anything asks the native list or the user touches it: a
// list that only grows below its visible lines redraws its scroll bar rarely, not once per frame.
class Win32ListBox : public NativeControl<forms::ListBox>, private HeldPaint {
public:
    Win32ListBox(HWND handle, HeldPaints& paints);
    ~Win32ListBox() override;
    Win32ListBox(const Win32ListBox&) = delete;
    Win32ListBox& operator=(const Win32ListBox&) = delete;
    void clear() override;
    void addItem(const std::string& item) override;
    int listCount() const override;
    int listIndex() const override;
    std::string list(int index) const override;

private:
    static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self);
    bool applyHeld(Flush flush) override;
    // Whether the lines not yet in the native list would change what it shows.
    bool heldLinesShow();
    // Whether more lines could not move the thumb `look` shows.
    bool thumbAtTopAndSmallest(const SCROLLBARINFO& look) const;
    // The native list takes every line held, drawing once.
    void giveHeldLines();
    // A message of this object's own to the native list, which gives it no held lines first.
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    HeldPaints& paints_;
    bool cleared_ = false;            // the native list's lines are to go
    std::vector<std::wstring> held_;  // lines after the native list's
    mutable bool ownMessage_ = false;
    // The last look found the visible lines full and the scroll bar's thumb at the top and at its
    // smallest: lines added below can change nothing shown until the list is touched again.
    bool thumbStill_ = false;
};

class Win32PictureBox : public NativeControl<forms::PictureBox> {
public:
    using NativeControl::NativeControl;
    platform::HWND hWnd() override { return platform::win32::fromNative(handle_); }
};

// The value is the bar's at once. The native bar, which draws itself as soon as it takes a new
// position, takes it at the next flush of `paints` when it moves the filled part by a pixel, and
// otherwise before the program waits: a scan of many files sets a value for every file.
class Win32ProgressBar : public NativeControl<forms::ProgressBar>, private HeldPaint {
public:
    Win32ProgressBar(HWND handle, int max, HeldPaints& paints);
    ~Win32ProgressBar() override { paints_.drop(*this); }
    Win32ProgressBar(const Win32ProgressBar&) = delete;
    Win32ProgressBar& operator=(const Win32ProgressBar&) = delete;
    int max() const override { return max_; }
    void setMax(int max) override;
    int value() const override { return value_; }
    void setValue(int value) override;

private:
    bool applyHeld(Flush flush) override;
    // How many pixels of the bar's width `value` fills.
    int filled(int value) const;

    int max_;
    int value_ = 0;
    int given_ = 0;  // the native bar's position
    HeldPaints& paints_;
};

class Win32TabStrip : public NativeControl<forms::TabStrip> {
public:
    Win32TabStrip(HWND handle, std::vector<forms::Tab> tabs) : NativeControl(handle), tabs_(std::move(tabs)) {}
    std::string selectedCaption() const override;

private:
    std::vector<forms::Tab> tabs_;
};

}  // namespace korvalen::ui::win32
