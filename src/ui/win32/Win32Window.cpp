/*
 * Builds a form's native window from its layout and turns what the user does on it into calls on
 * the event sink. registerWindowClasses must run first; its classes send each message through
 * procedureOf to the Win32Window passed at creation, and each edit box is subclassed so it reaches
 * editMessage first. build creates the controls in layout order and keeps one Entry per control,
 * so entryOf can map a notifying window back to its layout and name. Labels have no window: their
 * container paints them. preTranslate handles Tab, Enter and Alt keys before the control sees
 * them, and closing_ silences every event once destruction starts.
 */
#include "ui/win32/Win32Window.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <stdexcept>

#include "ui/win32/Win32Controls.h"
#include "ui/win32/Win32Painting.h"
#include "ui/win32/Win32Text.h"
#include "ui/win32/Win32Toolkit.h"

namespace korvalen::ui::win32 {
namespace {

using forms::ControlKind;
using forms::ControlLayout;

// Reads back the pointer procedureOf stored at WM_NCCREATE; messages that arrive before then find
// nullptr.
Win32Window* windowOf(HWND handle) {
    return reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(handle, GWLP_USERDATA));
}

// A window procedure that hands every message to the Win32Window given at creation.
template <LRESULT (Win32Window::*handle)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK procedureOf(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first message that carries lpCreateParams, the `this` given to
    // CreateWindowExW by build and createControl; storing it here lets every later message find
    // its owner.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    Win32Window* owner = windowOf(window);
    // A message sent before WM_NCCREATE has no owner yet, so it gets the default handling.
    if (owner == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    return (owner->*handle)(window, message, wParam, lParam);
}

// The subclass procedure of every text box; its reference data is the Win32Window set in
// createControl. When editMessage takes the message, its result is returned, otherwise the edit
// control's own procedure runs.
LRESULT CALLBACK editProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                               DWORD_PTR owner) {
    LRESULT result = 0;
    if (reinterpret_cast<Win32Window*>(owner)->editMessage(handle, message, wParam, result)) return result;
    return ::DefSubclassProc(handle, message, wParam, lParam);
}

// Registered by registerWindowClasses and named again when the form, frames and pictures are
// created.
constexpr const wchar_t* kFormClass = L"KorvalenForm";
constexpr const wchar_t* kFrameClass = L"KorvalenFrame";
constexpr const wchar_t* kPictureClass = L"KorvalenPicture";

}  // namespace

// Each class is copied from the one before and changed only where it differs, so all three share
// the cursor, background brush and instance.
void registerWindowClasses(HINSTANCE instance, HICON icon, HICON smallIcon) {
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    // The form and its frames share one procedure: a frame hands its controls' notices to the
    // form, which knows them by name.
    form.lpfnWndProc = procedureOf<&Win32Window::formMessage>;
    form.hInstance = instance;
    form.hIcon = icon;
    form.hIconSm = smallIcon;
    form.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // By the system-colour convention, this class brush paints the dialog face colour; the form
    // paints its own brush instead in WM_ERASEBKGND when it has one.
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    ::RegisterClassExW(&form);

    // Frames keep the form's procedure and background and drop the icons.
    WNDCLASSEXW frame = form;
    frame.hIcon = nullptr;
    frame.hIconSm = nullptr;
    frame.lpszClassName = kFrameClass;
    ::RegisterClassExW(&frame);

    // Copied from frame, so a picture has no icons either; only its procedure and name change.
    WNDCLASSEXW picture = frame;
    picture.lpfnWndProc = procedureOf<&Win32Window::pictureMessage>;
    picture.lpszClassName = kPictureClass;
    ::RegisterClassExW(&picture);
}

// build may throw before adopt, so a window whose creation fails is never reported to the toolkit.
Win32Window::Win32Window(Win32Toolkit& toolkit, const forms::FormLayout& layout, forms::EventSink& events)
    : toolkit_(toolkit), events_(events) {
    build(layout);
    toolkit_.adopt(this);
}

Win32Window::~Win32Window() {
    // Set first, so the notices that controls send while DestroyWindow tears them down raise no
    // events.
    closing_ = true;
    toolkit_.forget(this);
    ::DestroyWindow(form_);
    // The brushes are deleted only after the window is gone, so no control can still be painting
    // with them.
    if (formBackground_ != nullptr) ::DeleteObject(formBackground_);
    for (const Entry& entry : entries_) {
        if (entry.background != nullptr) ::DeleteObject(entry.background);
    }
}

// build throws before returning without it, so every constructed window has a formControl_.
forms::Form& Win32Window::form() { return *formControl_; }

// SetForegroundWindow activates the form, so WM_ACTIVATE restores the focus; UpdateWindow paints
// it at once instead of waiting for the queue.
void Win32Window::show() {
    ::ShowWindow(form_, SW_SHOW);
    ::SetForegroundWindow(form_);
    ::UpdateWindow(form_);
}

void Win32Window::hide() { ::ShowWindow(form_, SW_HIDE); }

// Linear search in layout order; when two controls share a name, the first one wins.
HWND Win32Window::find(const std::string& name) const {
    for (const Entry& entry : entries_) {
        if (entry.layout->name == name) return entry.handle;
    }
    return nullptr;
}

void Win32Window::build(const forms::FormLayout& layout) {
    constexpr DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // The layout's size is the client area in twips; AdjustWindowRectEx grows it by the caption
    // and border so that the client area matches the layout.
    RECT frame{0, 0, toolkit_.pixels(layout.width), toolkit_.pixels(layout.height)};
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Centred on the work area. For example, a work area 1920 wide and a window 800 wide give left
    // = 560. A window larger than the work area starts at the work area's left or top edge, not
    // off screen.
    const int left = work.left + std::max(0, static_cast<int>(work.right - work.left - width) / 2);
    const int top = work.top + std::max(0, static_cast<int>(work.bottom - work.top - height) / 2);
    // The trailing `this` is the create parameter that procedureOf stores at WM_NCCREATE.
    form_ = ::CreateWindowExW(0, kFormClass, toWide(layout.caption).c_str(), style, left, top, width, height, nullptr,
                              nullptr, ::GetModuleHandleW(nullptr), this);
    if (form_ == nullptr) throw std::runtime_error("the window cannot be made");
    if (layout.backColor) formBackground_ = ::CreateSolidBrush(nativeColour(*layout.backColor));
    formControl_ = std::make_unique<Win32Form>(form_);

    // Container names map to their windows; "" is the form itself. A frame must come before every
    // control that names it, or at() throws std::out_of_range.
    std::map<std::string, HWND, std::less<>> containers = {{"", form_}};
    std::vector<std::string> containerOrder = {""};
    // entries_ never grows after build, so the Entry pointers kept in labels_ and used by the
    // sorts below stay valid.
    entries_.reserve(layout.controls.size());
    // Child ids start at 1000 and rise by one per control in layout order, labels included, though
    // labels make no window.
    int id = 1000;
    for (const ControlLayout& c : layout.controls) {
        Entry entry;
        entry.layout = &c;
        if (c.backColor) entry.background = ::CreateSolidBrush(nativeColour(*c.backColor));
        // The entry is kept only if createControl returns; a throw ends build without it.
        createControl(c, containers.at(c.container), id++, entry);
        entries_.push_back(entry);
        if (c.kind == ControlKind::Frame) {
            containers[c.name] = entry.handle;
            containerOrder.push_back(c.name);
        }
    }
    applyStacking();
    // Sorted by zOrder; stable_sort keeps layout order between equal zOrders, so later labels
    // paint over earlier ones.
    for (const Entry& entry : entries_) {
        if (entry.label != nullptr) labels_.push_back(&entry);
    }
    std::stable_sort(labels_.begin(), labels_.end(),
                     [](const Entry* a, const Entry* b) { return a->layout->zOrder < b->layout->zOrder; });
    // The Tab key visits the form's own controls, then each frame's, each in its order.
    for (const std::string& container : containerOrder) {
        // A control with a negative tabIndex is left out of the Tab order. For example, form
        // controls with indexes 2, 0, 1 are visited 0, 1, 2, then the first frame's controls
        // follow.
        std::vector<const Entry*> held;
        for (const Entry& entry : entries_) {
            if (entry.layout->container == container && entry.layout->tabIndex >= 0) held.push_back(&entry);
        }
        std::stable_sort(held.begin(), held.end(),
                         [](const Entry* a, const Entry* b) { return a->layout->tabIndex < b->layout->tabIndex; });
        for (const Entry* entry : held) tabOrder_.push_back(entry->handle);
    }
}

void Win32Window::createControl(const ControlLayout& c, HWND parent, int id, Entry& entry) {
    const int x = toolkit_.pixels(c.rect.left);
    const int y = toolkit_.pixels(c.rect.top);
    const int w = toolkit_.pixels(c.rect.width);
    const int h = toolkit_.pixels(c.rect.height);
    const std::wstring caption = toWide(c.caption);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // A child window takes its control id in the menu parameter.
    auto* const menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (c.visible ? WS_VISIBLE : 0);
    if (c.tabIndex >= 0) style |= WS_TABSTOP;
    // Shares caption, base style, parent and id with every native control; `own` adds the styles
    // of the control's kind.
    auto make = [&](DWORD exStyle, const wchar_t* className, DWORD own, int left, int top, int width, int height,
                    void* param = nullptr) {
        return ::CreateWindowExW(exStyle, className, caption.c_str(), style | own, left, top, width, height, parent,
                                 menu, instance, param);
    };
    HWND made = nullptr;
    switch (c.kind) {
        // A label gets no window: Win32Label keeps its place and caption for paint. The early
        // return skips the font and leaves entry.handle null.
        case ControlKind::Label: {
            auto label =
                std::make_unique<Win32Label>(parent, RECT{x, y, x + w, y + h}, c.caption, c.visible, toolkit_.paints());
            entry.label = label.get();
            add(c.name, std::move(label));
            return;
        }
        case ControlKind::TextBox: {
            // A passwordChar of '\0' means plain text.
            DWORD own = ES_AUTOHSCROLL | (c.passwordChar != '\0' ? ES_PASSWORD : 0);
            // A box with a colour of its own has a flat border, as it is drawn on a coloured form.
            const DWORD exStyle = c.backColor ? 0 : WS_EX_CLIENTEDGE;
            if (c.backColor) own |= WS_BORDER;
            made = make(exStyle, L"EDIT", own, x, y, w, h);
            if (c.passwordChar != '\0')
                ::SendMessageW(made, EM_SETPASSWORDCHAR, static_cast<WPARAM>(c.passwordChar), 0);
            ::SetWindowSubclass(made, editProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
            // The box asks for the focus through focusControl, which also remembers it for
            // restoreFocus.
            add(c.name, std::make_unique<Win32TextBox>(made, [this](HWND box) { focusControl(box); }));
            break;
        }
        case ControlKind::CommandButton:
            // BS_MULTILINE lets a long caption wrap inside the button.
            made = make(0, L"BUTTON", BS_PUSHBUTTON | BS_MULTILINE, x, y, w, h);
            add(c.name, std::make_unique<Win32CommandButton>(made));
            break;
        case ControlKind::ListBox:
            // LBS_NOTIFY makes the list send LBN_SELCHANGE to command. LBS_NOINTEGRALHEIGHT keeps
            // the layout's height instead of rounding it to whole lines.
            made = make(WS_EX_CLIENTEDGE, L"LISTBOX", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, x, y, w, h);
            add(c.name, std::make_unique<Win32ListBox>(made, toolkit_.paints()));
            break;
        case ControlKind::Frame: {
            // A frame is a kFrameClass window, so its messages also reach formMessage.
            // WS_EX_CONTROLPARENT lets dialog navigation enter it, and `this` is the create
            // parameter for procedureOf.
            made = ::CreateWindowExW(WS_EX_CONTROLPARENT, kFrameClass, caption.c_str(), style | WS_CLIPCHILDREN, x, y,
                                     w, h, parent, menu, instance, this);
            add(c.name, std::make_unique<Win32Frame>(made));
            break;
        }
        case ControlKind::PictureBox: {
            // A picture has no caption; pictureMessage paints its bitmap.
            made = ::CreateWindowExW(0, kPictureClass, L"", style | WS_CLIPCHILDREN, x, y, w, h, parent, menu, instance,
                                     this);
            add(c.name, std::make_unique<Win32PictureBox>(made));
            break;
        }
        case ControlKind::ProgressBar:
            made = make(0, PROGRESS_CLASSW, 0, x, y, w, h);
            add(c.name, std::make_unique<Win32ProgressBar>(made, c.max, toolkit_.paints()));
            break;
        case ControlKind::TabStrip: {
            // Clicking a tab gives the strip the focus, so the arrow keys move between pages.
            made = make(0, WC_TABCONTROLW, TCS_TOOLTIPS | TCS_FOCUSONBUTTONDOWN, x, y, w, h);
            ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(toolkit_.font(c.font)), FALSE);
            // One tool tip text per tab, appended to toolTips_ in tab order; notify hands the tool
            // tip a pointer into this vector by tab index.
            for (std::size_t i = 0; i < c.tabs.size(); ++i) {
                std::wstring text = toWide(c.tabs[i].caption);
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = text.data();
                ::SendMessageW(made, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
                toolTips_.push_back(toWide(c.tabs[i].toolTip));
            }
            // A tab's tool tip lets clicks through to the tab beneath it.
            if (HWND tips = reinterpret_cast<HWND>(::SendMessageW(made, TCM_GETTOOLTIPS, 0, 0))) {
                TTTOOLINFOW tool{};
                tool.cbSize = sizeof tool;
                // TTM_ENUMTOOLSW returns zero once i passes the last tool, which ends the loop.
                for (UINT i = 0; ::SendMessageW(tips, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool)) != 0; ++i) {
                    tool.uFlags |= TTF_TRANSPARENT;
                    ::SendMessageW(tips, TTM_SETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool));
                }
            }
            add(c.name, std::make_unique<Win32TabStrip>(made, c.tabs));
            break;
        }
        case ControlKind::Line: {
            // The width comes from converting the right edge itself, so the line ends where
            // pixels() puts that edge. The 2-pixel etched line starts one pixel above y, so it is
            // centred on the layout's top.
            const int right = toolkit_.pixels(c.rect.left + c.rect.width);
            made = make(0, L"STATIC", SS_ETCHEDHORZ, x, y - 1, right - x, 2);
            break;
        }
    }
    // Reached with a null handle when creation fails, or for a kind this switch does not make;
    // labels have already returned.
    if (made == nullptr) throw std::runtime_error("the control " + c.name + " cannot be made");
    ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(toolkit_.font(c.font)), FALSE);
    entry.handle = made;
}

// Within each container the layout's order, bottom first. Labels are drawn on the container
// itself, beneath all of it: where a label's box overlaps a control, the control shows whole and
// takes every click.
void Win32Window::applyStacking() {
    // Labels have no handle and are left out: they are painted by their container under every
    // window.
    std::vector<const Entry*> order;
    for (const Entry& entry : entries_) {
        if (entry.handle != nullptr) order.push_back(&entry);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Entry* a, const Entry* b) { return a->layout->zOrder < b->layout->zOrder; });
    // Each move to HWND_TOP puts a control above its siblings, so moving them in rising zOrder
    // leaves the highest on top. For example, zOrders 3, 1, 2 are moved as 1, 2, 3.
    for (const Entry* entry : order) {
        ::SetWindowPos(entry->handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void Win32Window::paint(HWND container, HDC dc) {
    // The form has no entry of its own, so entryOf returns null for it and only frames draw a
    // border and title.
    const Entry* frame = entryOf(container);
    if (frame != nullptr) paintFrame(dc, container, frame->layout->caption, toolkit_.font(frame->layout->font));
    for (const Entry* entry : labels_) {
        const Win32Label& label = *entry->label;
        // Only the shown labels whose container is being painted, bottom first, as labels_ is
        // sorted.
        if (label.container() != container || !label.shown()) continue;
        const ControlLayout& c = *entry->layout;
        paintLabel(dc, label.place(), label.caption(),
                   LabelLook{toolkit_.font(c.font), c.foreColor, c.backColor, label.enabled()});
    }
}

const Win32Window::Entry* Win32Window::entryOf(HWND handle) const {
    // Labels' entries hold null handles, so this guard keeps a null lookup from matching them.
    if (handle == nullptr) return nullptr;
    for (const Entry& entry : entries_) {
        if (entry.handle == handle) return &entry;
    }
    return nullptr;
}

// An empty name for a window that is not one of the controls.
std::string Win32Window::nameOf(HWND handle) const {
    const Entry* entry = entryOf(handle);
    return entry == nullptr ? std::string() : entry->layout->name;
}

LRESULT Win32Window::formMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // A WM_COMMAND with lParam 0 comes from a menu or accelerator, not a control, and is
            // ignored.
            if (lParam != 0) command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            return 0;
        case WM_NOTIFY: {
            LRESULT result = 0;
            notify(*reinterpret_cast<const NMHDR*>(lParam), result);
            return result;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            // Both the form and frames colour their child controls through colours.
            return colours(window, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), message, lParam);
        case WM_PAINT: {
            PAINTSTRUCT painting{};
            HDC dc = ::BeginPaint(window, &painting);
            paint(window, dc);
            ::EndPaint(window, &painting);
            return 0;
        }
        case WM_PRINTCLIENT:
            // Drawing into a DC supplied by the sender: the background is erased first when asked,
            // then painted as in WM_PAINT.
            if ((lParam & PRF_ERASEBKGND) != 0) formMessage(window, WM_ERASEBKGND, wParam, 0);
            paint(window, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_ERASEBKGND:
            // Only the form fills its own brush; a frame falls through to the default erase with
            // the class brush.
            if (window == form_ && formBackground_ != nullptr) {
                RECT area{};
                ::GetClientRect(window, &area);
                ::FillRect(reinterpret_cast<HDC>(wParam), &area, formBackground_);
                return 1;
            }
            break;
        default: break;
    }
    // Frames end here; the rest applies to the form only.
    if (window != form_) return ::DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_CLOSE:
            // Unload runs only for a close by the user, not during destruction. The form is then
            // hidden rather than destroyed; returning 0 keeps DefWindowProc from destroying it.
            if (!closing_) events_.Unload();
            hide();
            toolkit_.windowClosed();
            return 0;
        case WM_ACTIVATE:
            // On deactivation, the focused child is remembered so that reactivation puts the focus
            // back on it.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focused = ::GetFocus();
                if (focused != nullptr && ::IsChild(form_, focused)) focus_ = focused;
            } else {
                restoreFocus();
            }
            return 0;
        case WM_SETFOCUS: restoreFocus(); return 0;
        default: return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT Win32Window::colours(HWND window, HDC dc, HWND control, UINT message, LPARAM lParam) {
    const Entry* entry = entryOf(control);
    LRESULT brush = 0;
    // With its own brush, the text cell's background colour is set to match the brush. Otherwise
    // the default handling picks both the brush and the colours.
    if (entry != nullptr && entry->background != nullptr) {
        ::SetBkColor(dc, nativeColour(*entry->layout->backColor));
        brush = reinterpret_cast<LRESULT>(entry->background);
    } else {
        brush = ::DefWindowProcW(window, message, reinterpret_cast<WPARAM>(dc), lParam);
    }
    // A control's foreColor is applied either way. The returned brush belongs to the entry and
    // lives until the destructor.
    if (entry != nullptr && entry->layout->foreColor) ::SetTextColor(dc, nativeColour(*entry->layout->foreColor));
    return brush;
}

void Win32Window::command(HWND control, int code) {
    const Entry* entry = entryOf(control);
    // Notices from unknown windows or arriving during destruction raise nothing.
    if (closing_ || entry == nullptr) return;
    const std::string& name = entry->layout->name;
    switch (entry->layout->kind) {
        case ControlKind::CommandButton:
            if (code == BN_CLICKED) events_.Click(name);
            break;
        case ControlKind::TextBox:
            if (code == EN_CHANGE) events_.Change(name);
            break;
        case ControlKind::ListBox:
            // Sent only for a line the user chose, never for one chosen by the program.
            if (code == LBN_SELCHANGE) events_.Click(name);
            break;
        default: break;
    }
}

void Win32Window::notify(const NMHDR& header, LRESULT& result) {
    if (closing_) return;
    // A tool tip notice comes from the tool tip window, not from the strip, so it is answered
    // before the entry lookup. An index past toolTips_ leaves the text untouched.
    if (header.code == TTN_GETDISPINFOW) {
        // The tab strip's tool tips: idFrom is the tab's index.
        auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
        if (header.idFrom < toolTips_.size()) info.lpszText = toolTips_[header.idFrom].data();
        return;
    }
    const Entry* entry = entryOf(header.hwndFrom);
    if (entry == nullptr || entry->layout->kind != ControlKind::TabStrip) return;
    const std::string& name = entry->layout->name;
    // TCN_SELCHANGE arrives on the mouse press; a held left button means the NM_CLICK that follows
    // belongs to the same click. For example, clicking a new tab raises Click once here, and its
    // NM_CLICK only clears the flag. Clicking the current tab sends no TCN_SELCHANGE, so NM_CLICK
    // raises Click. Key presses leave the flag false.
    if (header.code == TCN_SELCHANGE) {
        // A press of the mouse changes the tab before its click is complete; that click is this one.
        tabPressedByMouse_ = ::GetKeyState(VK_LBUTTON) < 0;
        events_.Click(name);
    } else if (header.code == static_cast<UINT>(NM_CLICK)) {
        // A click on the tab already chosen runs the handler too.
        if (!tabPressedByMouse_) events_.Click(name);
        tabPressedByMouse_ = false;
    }
    result = 0;
}

bool Win32Window::editMessage(HWND edit, UINT message, WPARAM wParam, LRESULT& result) {
    if (closing_) return false;
    const Entry* entry = entryOf(edit);
    if (entry == nullptr) return false;
    const std::string& name = entry->layout->name;
    switch (message) {
        case WM_CHAR: {
            const auto unit = static_cast<wchar_t>(wParam);
            // A character beyond the first plane comes in two halves; the form sees it once.
            if (unit >= 0xDC00 && unit < 0xE000) {
                const bool taken = lowHalfTaken_;
                lowHalfTaken_ = false;
                result = 0;
                return taken;
            }
            // True from KeyPress means the handler used the character, and the edit box never
            // receives it.
            const bool taken = events_.KeyPress(name, characterCode(unit));
            if (unit >= 0xD800 && unit < 0xDC00) lowHalfTaken_ = taken;
            result = 0;
            return taken;
        }
        // KeyUp is reported but still passed on to the box.
        case WM_KEYUP: events_.KeyUp(name); return false;
        // The box's own context menu is suppressed unless the layout allows it.
        case WM_CONTEXTMENU: result = 0; return !entry->layout->contextMenu;
        default: return false;
    }
}

LRESULT Win32Window::pictureMessage(HWND picture, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            HDC dc = ::BeginPaint(picture, &paint);
            const Entry* entry = entryOf(picture);
            // The picture is looked up by its layout name; with none, only the background shows.
            HBITMAP bitmap = entry != nullptr ? toolkit_.picture(entry->layout->picture) : nullptr;
            if (bitmap != nullptr) {
                BITMAP size{};
                ::GetObjectW(bitmap, sizeof size, &size);
                HDC source = ::CreateCompatibleDC(dc);
                HGDIOBJ old = ::SelectObject(source, bitmap);
                ::BitBlt(dc, 0, 0, size.bmWidth, size.bmHeight, source, 0, 0, SRCCOPY);
                ::SelectObject(source, old);
                ::DeleteDC(source);
            }
            ::EndPaint(picture, &paint);
            return 0;
        }
        // Capture lets the button-up arrive even when it is released outside the picture.
        case WM_LBUTTONDOWN: ::SetCapture(picture); return 0;
        case WM_LBUTTONUP: {
            if (::GetCapture() == picture) ::ReleaseCapture();
            RECT area{};
            ::GetClientRect(picture, &area);
            // Coordinates are read as signed shorts, since under capture they can be negative,
            // left of or above the picture.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // A click counts only when the button is released inside the picture; pressing,
            // dragging out and releasing raises nothing.
            if (!closing_ && ::PtInRect(&area, at) != FALSE) events_.Click(nameOf(picture));
            return 0;
        }
        default: return ::DefWindowProcW(picture, message, wParam, lParam);
    }
}

// The wanted control is always remembered. The focus moves at once only while the form is active;
// otherwise restoreFocus applies it when the form is next activated.
void Win32Window::focusControl(HWND control) {
    focus_ = control;
    if (::GetActiveWindow() == form_) ::SetFocus(control);
}

void Win32Window::restoreFocus() {
    // A remembered control that is now hidden or disabled is replaced by the first usable one in
    // Tab order. With none, the focus stays where it is.
    auto usable = [](HWND w) { return w != nullptr && ::IsWindowVisible(w) != FALSE && ::IsWindowEnabled(w) != FALSE; };
    if (!usable(focus_)) {
        const auto first = std::find_if(tabOrder_.begin(), tabOrder_.end(), usable);
        focus_ = first == tabOrder_.end() ? nullptr : *first;
    }
    if (focus_ != nullptr) ::SetFocus(focus_);
}

bool Win32Window::preTranslate(const MSG& message) {
    // Messages for other windows are left alone, as is everything during destruction.
    if (closing_ || (message.hwnd != form_ && ::IsChild(form_, message.hwnd) == FALSE)) return false;
    // Tab is handled only while Ctrl is up (GetKeyState >= 0); Ctrl+Tab goes to the control.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && ::GetKeyState(VK_CONTROL) >= 0) {
        moveFocus(::GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
        const Entry* entry = entryOf(message.hwnd);
        // BM_CLICK makes the button send BN_CLICKED, so command raises Click just as for a mouse
        // click.
        if (entry != nullptr && entry->layout->kind == ControlKind::CommandButton) {
            ::SendMessageW(message.hwnd, BM_CLICK, 0, 0);
            return true;
        }
    }
    // WM_SYSCHAR is a character typed with Alt held; one that matches no button is passed on.
    if (message.message == WM_SYSCHAR) return pressMnemonic(static_cast<wchar_t>(message.wParam));
    return false;
}

void Win32Window::moveFocus(bool backwards) {
    if (tabOrder_.empty()) return;
    const auto count = static_cast<std::ptrdiff_t>(tabOrder_.size());
    const auto current = std::find(tabOrder_.begin(), tabOrder_.end(), ::GetFocus());
    // With no listed control focused, going forward starts from -1, so index 0 comes first, and
    // going backward starts from 0, so the last comes first.
    std::ptrdiff_t at = current == tabOrder_.end() ? (backwards ? 0 : -1) : current - tabOrder_.begin();
    for (std::ptrdiff_t step = 0; step < count; ++step) {
        // Adding count - 1 steps back without going negative. For example, with count 4, backwards
        // from 0 gives (0 + 3) % 4 = 3.
        at = (at + (backwards ? count - 1 : 1)) % count;
        HWND next = tabOrder_[static_cast<std::size_t>(at)];
        // At most count steps, so if every control is hidden or disabled, nothing is focused.
        if (::IsWindowVisible(next) == FALSE || ::IsWindowEnabled(next) == FALSE) continue;
        focus_ = next;
        ::SetFocus(next);
        // Reaching a box by Tab selects its text, so typing replaces it.
        const Entry* entry = entryOf(next);
        if (entry != nullptr && entry->layout->kind == ControlKind::TextBox) ::SendMessageW(next, EM_SETSEL, 0, -1);
        return;
    }
}

bool Win32Window::pressMnemonic(wchar_t letter) {
    // Matching ignores case by comparing uppercase on both sides.
    const auto wanted = std::towupper(letter);
    const auto marked = [wanted](const Entry& entry) {
        if (entry.layout->kind != ControlKind::CommandButton) return false;
        if (::IsWindowVisible(entry.handle) == FALSE || ::IsWindowEnabled(entry.handle) == FALSE) return false;
        const std::wstring caption = toWide(entry.layout->caption);
        const auto amp = caption.find(L'&');
        // Only the character after the first '&' counts; a trailing '&' marks nothing.
        return amp != std::wstring::npos && amp + 1 < caption.size() && std::towupper(caption[amp + 1]) == wanted;
    };
    // The first match in layout order is the one pressed.
    const auto button = std::find_if(entries_.begin(), entries_.end(), marked);
    if (button == entries_.end()) return false;
    ::SendMessageW(button->handle, BM_CLICK, 0, 0);
    return true;
}

}  // namespace korvalen::ui::win32
