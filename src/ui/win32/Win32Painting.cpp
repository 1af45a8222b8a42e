/*
 * Draws what has no window of its own onto a container's device context: a frame's etched border
 * with its title, and a label's one line of text. Each function selects its font into the context
 * and selects the previous font back before it returns, so the caller's context keeps its font.
 */
#include "ui/win32/Win32Painting.h"

#include <algorithm>

#include "ui/win32/Win32Text.h"

namespace korvalen::ui::win32 {

// forms::Colour keeps red in bits 16 to 23 and blue in the low byte, while COLORREF keeps red low:
// 0x112233 gives RGB(0x11, 0x22, 0x33).
COLORREF nativeColour(forms::Colour rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

void paintFrame(HDC dc, HWND frame, const std::string& title, HFONT font) {
    RECT area{};
    ::GetClientRect(frame, &area);
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    RECT border = area;
    // The top edge runs through the middle of the text's line height, so the title sits across it.
    border.top += metrics.tmHeight / 2;
    ::DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);
    if (!title.empty()) {
        const std::wstring text = toWide(title);
        RECT caption{area.left + 6, area.top, area.right - 6, area.top + metrics.tmHeight};
        RECT measured = caption;
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
                    DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        // Only the text's width plus 2 pixels is painted opaque, and that gap is what breaks the
        // border. A longer title stops 6 pixels short of the frame's right edge and ends in an
        // ellipsis.
        caption.right = std::min(caption.right, measured.right + 2);
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        ::SetBkMode(dc, OPAQUE);
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &caption,
                    DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    ::SelectObject(dc, oldFont);
}

void paintLabel(HDC dc, const RECT& place, const std::string& caption, const LabelLook& look) {
    if (look.backColor) {
        HBRUSH background = ::CreateSolidBrush(nativeColour(*look.backColor));
        ::FillRect(dc, &place, background);
        ::DeleteObject(background);
    }
    if (caption.empty()) return;
    HGDIOBJ oldFont = ::SelectObject(dc, look.font);
    ::SetBkMode(dc, TRANSPARENT);
    COLORREF colour = look.foreColor ? nativeColour(*look.foreColor) : ::GetSysColor(COLOR_BTNTEXT);
    // A disabled label is grey, whatever its own fore colour.
    if (!look.enabled) colour = ::GetSysColor(COLOR_GRAYTEXT);
    ::SetTextColor(dc, colour);
    const std::wstring text = toWide(caption);
    RECT box = place;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, oldFont);
}

}  // namespace korvalen::ui::win32
