#pragma once

#include <optional>
#include <string>

#include "forms/Layout.h"
#include "ui/win32/Win32Api.h"

// What the toolkit draws itself: the frames' borders and the labels, both on their container.
namespace korvalen::ui::win32 {

COLORREF nativeColour(forms::Colour rgb);

// An etched border round the frame, broken at the top by its title.
void paintFrame(HDC dc, HWND frame, const std::string& title, HFONT font);

struct LabelLook {
    HFONT font = nullptr;
    std::optional<forms::Colour> foreColor;
    std::optional<forms::Colour> backColor;
    bool enabled = true;
};

// One line of plain text (an "&" is shown, never read as a key), cut at the label's edge.
void paintLabel(HDC dc, const RECT& place, const std::string& caption, const LabelLook& look);

}  // namespace korvalen::ui::win32
