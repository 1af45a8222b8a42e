/*
 * Runs the Main page. Clicking the splash picture plays test3.mpg from the application folder
 * inside the picture box. The kClicks table routes clicks by control name and also supplies
 * controlNames.
 */
#include "forms/MainPage.h"

#include "forms/ClickHandlers.h"
#include "video/VideoCommands.h"

namespace korvalen::forms {
namespace {

constexpr std::array<ClickHandler<MainPage>, 1> kClicks = {{
    {"Picture1", &MainPage::Picture1_Click},
}};

}  // namespace

MainPage::MainPage(Program& program, Window& window)
    : program_(program), Picture1(window.control<PictureBox>("Picture1")) {}

void MainPage::Picture1_Click() {
    const std::string mode = FuncMod::MciStatusMode(program_);
    // A click while the video plays does nothing, so the video does not restart.
    if (mode == "playing") return;
    std::string path = program_.services.runtime.applicationPath();
    // Ensures exactly one separator. For example, "C:\App" becomes "C:\App\test3.mpg", and a path
    // already ending in '\' gets none added.
    if (path.empty() || path.back() != '\\') path += '\\';
    path += "test3.mpg";
    // The results are left unread: a video that cannot play leaves the still picture in place.
    if (mode == "ERROR") {
        // The video is opened into Picture1's window only when the status query gave "ERROR". For
        // any other mode, play resumes on the video already open.
        FuncMod::MciOpenVideo(program_, static_cast<std::int32_t>(Picture1.hWnd()), path, "MPEGVideo");
    }
    FuncMod::MciPlay(program_, "", "");
}

void MainPage::Click(std::string_view control) { dispatchClick(kClicks, *this, control); }

std::vector<std::string_view> MainPage::controlNames() const {
    std::vector<std::string_view> names;
    addControlNames(kClicks, names);
    return names;
}

}  // namespace korvalen::forms
