/*
 * Shows the system message box and paces the program's yields. Before a box opens, every held
 * paint is flushed in full, so the windows behind it show what their controls hold while it waits.
 * A yield passes the waiting messages to the toolkit at most once per 16 milliseconds.
 */
#include "ui/win32/Win32Dialogs.h"

#include "ui/win32/Win32Api.h"
#include "ui/win32/Win32Text.h"
#include "ui/win32/Win32Toolkit.h"

namespace korvalen::ui::win32 {

platform::MsgBoxAnswer Win32Dialogs::msgBox(const std::string& text, platform::MsgBoxButtons buttons) {
    // A carriage return alone breaks the line, as the box's own text does with a full line end.
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        lines += text[i];
        // A lone "\r" gains a "\n": "a\rb" becomes "a\r\nb", while "a\r\nb" stays as it is.
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) lines += '\n';
    }
    if (toolkit_ != nullptr) toolkit_->paints().flush(Flush::All);
    const bool yesNo = buttons == platform::MsgBoxButtons::YesNo;
    const int answer = ::MessageBoxW(::GetActiveWindow(), toWide(lines).c_str(), L"Korvalen",
                                     (yesNo ? MB_YESNO : MB_OK) | MB_SETFOREGROUND);
    if (!yesNo) return platform::MsgBoxAnswer::Ok;
    return answer == IDYES ? platform::MsgBoxAnswer::Yes : platform::MsgBoxAnswer::No;
}

void Win32EventLoop::doEvents() {
    const std::uint64_t now = ::GetTickCount64();
    // The subtraction is unsigned, and lastLook_ starts at 0, so the first call goes through.
    if (now - lastLook_ < 16) return;
    toolkit_.handlePending();
    lastLook_ = now;
}

}  // namespace korvalen::ui::win32
