/*
 * Holds what every window shares and runs the message loop. It caches fonts by name, pixel height
 * and weight, and it loads the icons and the splash bitmap. Each adopted window may take a message
 * before it is dispatched, and the quit message is posted once no adopted window is visible. Held
 * paints are flushed in full before each wait in run, and by frame in handlePending.
 */
#include "ui/win32/Win32Toolkit.h"

#include <algorithm>
#include <cmath>

#include "ui/win32/Resources.h"
#include "ui/win32/Win32Text.h"
#include "ui/win32/Win32Window.h"

namespace korvalen::ui::win32 {
namespace {

constexpr double kDefaultPoints = 8.25;

}  // namespace

Win32Toolkit::Win32Toolkit() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    HDC screen = ::GetDC(nullptr);
    dpi_ = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // A zero or negative reading falls back to 96 dpi, where 15 twips make one pixel.
    if (dpi_ <= 0) dpi_ = 96;

    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    auto* const iconName = MAKEINTRESOURCEW(KORVALEN_ICON);
    icon_ = static_cast<HICON>(
        ::LoadImageW(instance, iconName, IMAGE_ICON, ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(::LoadImageW(instance, iconName, IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), 0));
    splash_ = static_cast<HBITMAP>(::LoadImageW(instance, MAKEINTRESOURCEW(KORVALEN_SPLASH), IMAGE_BITMAP, 0, 0, 0));
    // The static's initializer registers the window classes only once per process, however many
    // toolkits are made.
    static const bool registered = (registerWindowClasses(instance, icon_, smallIcon_), true);
    (void)registered;
}

Win32Toolkit::~Win32Toolkit() {
    for (const auto& [key, font] : fonts_) ::DeleteObject(font);
    if (splash_ != nullptr) ::DeleteObject(splash_);
}

std::unique_ptr<forms::Window> Win32Toolkit::createWindow(const forms::FormLayout& layout, forms::EventSink& events) {
    return std::make_unique<Win32Window>(*this, layout, events);
}

// There are 1440 twips to an inch: at 96 dpi, 1440 twips give 96 pixels, with MulDiv rounding.
int Win32Toolkit::pixels(int twips) const { return ::MulDiv(twips, dpi_, 1440); }

HFONT Win32Toolkit::font(const std::optional<forms::Font>& wanted) {
    const std::string name = wanted && !wanted->name.empty() ? wanted->name : "MS Sans Serif";
    const double points = wanted && wanted->size > 0 ? wanted->size : kDefaultPoints;
    const bool bold = wanted && wanted->bold;
    // A negative height asks for the character height without leading: 8.25 points at 96 dpi give
    // -lround(11.0) = -11.
    const int height = -static_cast<int>(std::lround(points * dpi_ / 72.0));
    // The key holds the pixel height, not the points, so two sizes that round alike share one
    // font.
    const auto key = std::make_tuple(name, height, bold);
    if (const auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    HFONT made = ::CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               toWide(name).c_str());
    fonts_[key] = made;
    return made;
}

HBITMAP Win32Toolkit::picture(const std::string& name) const { return name == "splash" ? splash_ : nullptr; }

void Win32Toolkit::adopt(Win32Window* window) { windows_.push_back(window); }

void Win32Toolkit::forget(Win32Window* window) { std::erase(windows_, window); }

void Win32Toolkit::windowClosed() {
    const bool anyShown = std::any_of(windows_.begin(), windows_.end(),
                                      [](const Win32Window* w) { return ::IsWindowVisible(w->handle()) != FALSE; });
    // GetMessageW in run then returns 0 and ends the loop.
    if (!anyShown) ::PostQuitMessage(0);
}

void Win32Toolkit::dispatch(MSG& message) {
    for (Win32Window* window : windows_) {
        // A window that takes the message stops it: it is not translated, and no other window sees
        // it.
        if (window->preTranslate(message)) return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

int Win32Toolkit::run() {
    MSG message{};
    for (;;) {
        paints_.flush(Flush::All);
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        // A result of -1 is GetMessageW's failure, and it ends the loop just as a quit does.
        if (got == 0 || got == -1) break;
        dispatch(message);
    }
    return static_cast<int>(message.wParam);
}

bool Win32Toolkit::handlePending() {
    paints_.flush(Flush::Frame);
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        if (message.message == WM_QUIT) {
            // The outer loop must see it too.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        dispatch(message);
    }
    return true;
}

}  // namespace korvalen::ui::win32
