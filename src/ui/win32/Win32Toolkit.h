#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "forms/Window.h"
#include "ui/win32/HeldPaints.h"
#include "ui/win32/Win32Api.h"

namespace korvalen::ui::win32 {

class Win32Window;

// Makes the program's windows of the system's own controls, and runs their messages. Places and
// sizes in twips become pixels at the system's DPI; text is "MS Sans Serif" 8 pt unless a control
// asks for another font.
class Win32Toolkit : public forms::Toolkit {
public:
    Win32Toolkit();
    ~Win32Toolkit() override;
    Win32Toolkit(const Win32Toolkit&) = delete;
    Win32Toolkit& operator=(const Win32Toolkit&) = delete;

    std::unique_ptr<forms::Window> createWindow(const forms::FormLayout& layout, forms::EventSink& events) override;

    // Runs messages until the last window is closed; returns the exit code.
    int run();
    // Handles every message waiting now, after letting the controls draw what they held that
    // changes the screen (Flush::Frame); false when the program is asked to end.
    bool handlePending();
    // What the controls hold back from the screen until the next look at the messages.
    HeldPaints& paints() { return paints_; }

    int pixels(int twips) const;
    HFONT font(const std::optional<forms::Font>& wanted);
    // A picture of the program's resources by its layout name; nullptr for none.
    HBITMAP picture(const std::string& name) const;

    // For the windows: each reports itself while it exists, and when the user closes it.
    void adopt(Win32Window* window);
    void forget(Win32Window* window);
    void windowClosed();

private:
    void dispatch(MSG& message);

    int dpi_ = 96;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HBITMAP splash_ = nullptr;
    std::map<std::tuple<std::string, int, bool>, HFONT> fonts_;
    std::vector<Win32Window*> windows_;
    HeldPaints paints_;
};

}  // namespace korvalen::ui::win32
