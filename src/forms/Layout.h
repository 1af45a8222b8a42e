#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A window as a form designer stores it: what each control is, where it sits (in twips, within its
// container), how it looks, the order the Tab key visits the controls and the order they stack in.
namespace korvalen::forms {

enum class ControlKind { Label, TextBox, CommandButton, ListBox, Frame, PictureBox, ProgressBar, TabStrip, Line };

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct Font {
    std::string name;
    double size = 0;  // 0: the window's own size
    bool bold = false;
};

// 0xRRGGBB.
using Colour = std::uint32_t;

struct Tab {
    std::string caption;
    std::string key;
    std::string tag;
    std::string toolTip;
};

struct ControlLayout {
    ControlKind kind = ControlKind::Label;
    std::string name;
    std::string container;  // the frame that holds it; empty for the form itself
    std::string caption;    // a label's or button's caption, a frame's title, a text box's text
    Rect rect;              // a line runs from (left, top) to (left + width, top + height)
    std::optional<Font> font;
    std::optional<Colour> foreColor;
    std::optional<Colour> backColor;
    int tabIndex = -1;  // -1: the Tab key passes it by, or the control takes no focus
    int zOrder = 0;     // 0 lies at the bottom of its container
    bool visible = true;
    char passwordChar = '\0';
    bool contextMenu = true;
    std::string picture;    // a picture box's picture
    std::vector<Tab> tabs;  // a tab strip's tabs
    int max = 100;          // a progress bar's maximum
};

struct FormLayout {
    std::string name;
    std::string caption;
    int width = 0;  // twips
    int height = 0;
    std::optional<Colour> backColor;
    std::vector<ControlLayout> controls;  // in the order they are made; a frame before what it holds

    const ControlLayout* find(const std::string& control) const {
        for (const auto& c : controls) {
            if (c.name == control) return &c;
        }
        return nullptr;
    }
};

}  // namespace korvalen::forms
