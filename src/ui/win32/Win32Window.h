#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/Window.h"
#include "ui/win32/Win32Api.h"

namespace korvalen::ui::win32 {

class Win32Label;
class Win32Toolkit;

// The window classes of forms, frames and pictures; once per process, before the first window.
void registerWindowClasses(HINSTANCE instance, HICON icon, HICON smallIcon);

// A window made of native controls from a form's layout: the form is a top-level window, each frame
// a child window holding a group box and its controls. It forwards what the user does to the form
// and holds no decision of its own.
class Win32Window : public forms::Window {
public:
    Win32Window(Win32Toolkit& toolkit, const forms::FormLayout& layout, forms::EventSink& events);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    forms::Form& form() override;
    void show() override;
    void hide() override;

    HWND handle() const { return form_; }
    // A control's native window by name, nullptr for none.
    HWND find(const std::string& name) const;

    // Keys the window handles before the control does: Tab and Shift+Tab move the focus in the
    // layout's order, Enter presses a focused button, Alt with a letter presses the button whose
    // caption underlines it. True when the message was used.
    bool preTranslate(const MSG& message);

    // The form's and each frame's window procedure end here.
    LRESULT formMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Every edit box's procedure passes here first; true when the message was used.
    bool editMessage(HWND edit, UINT message, WPARAM wParam, LRESULT& result);
    // Each picture's window procedure: paints its picture and reports its click.
    LRESULT pictureMessage(HWND picture, UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct Entry {
        const forms::ControlLayout* layout = nullptr;
        HWND handle = nullptr;
        HBRUSH background = nullptr;  // its own background colour's brush, when it has one
        Win32Label* label = nullptr;  // a label's: drawn by its container, no window of its own
    };

    void build(const forms::FormLayout& layout);
    void createControl(const forms::ControlLayout& control, HWND parent, int id, Entry& entry);
    // The form's and each frame's own drawing: a frame's border and title, then their labels.
    void paint(HWND container, HDC dc);
    void applyStacking();
    const Entry* entryOf(HWND handle) const;
    LRESULT colours(HWND window, HDC dc, HWND control, UINT message, LPARAM lParam);
    void command(HWND control, int code);
    void notify(const NMHDR& header, LRESULT& result);
    void focusControl(HWND control);
    void restoreFocus();
    void moveFocus(bool backwards);
    bool pressMnemonic(wchar_t letter);
    std::string nameOf(HWND handle) const;

    Win32Toolkit& toolkit_;
    forms::EventSink& events_;
    HWND form_ = nullptr;
    HBRUSH formBackground_ = nullptr;
    std::unique_ptr<forms::Form> formControl_;
    std::vector<Entry> entries_;
    std::vector<HWND> tabOrder_;
    std::vector<const Entry*> labels_;  // bottom first, as they are drawn
    HWND focus_ = nullptr;              // the control that gets the focus when the form becomes active
    bool closing_ = false;
    bool tabPressedByMouse_ = false;
    bool lowHalfTaken_ = false;
    std::vector<std::wstring> toolTips_;  // the tab strip's, by tab; a tool tip reads them in place
};

}  // namespace korvalen::ui::win32
