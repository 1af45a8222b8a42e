/*
 * Acts as the main window's event hub. It makes the window from mForm1Layout with itself as the
 * event sink, then builds the five pages over that window. A click on the tab strip switches the
 * visible frame. Every other event is offered to each page in turn, and KeyPress stops at the
 * first page that takes the key. Unloading ends the scan, closes channels and video, then ends the
 * program.
 */
#include "forms/mForm1.h"

#include "app/Program.h"
#include "forms/Layouts.h"
#include "video/VideoCommands.h"

namespace korvalen::forms {
namespace {

constexpr std::string_view kTabStrip = "TabStrip1";
// The frame each tab shows, in the order of the tabs.
constexpr std::array<const char*, 5> kFrames = {"mainF", "setF", "appF", "regF", "intF"};

}  // namespace

// Members start in their declared order, so window_ exists before each page's constructor looks up
// its controls. A name missing from the layout throws logic_error from here.
mForm1::mForm1(Program& program, Toolkit& toolkit, std::function<void()> endProgram)
    : program_(program),
      endProgram_(std::move(endProgram)),
      window_(toolkit.createWindow(mForm1Layout(), *this)),
      mainPage_(program, *window_),
      settingsPage_(program, *window_),
      appWatchPage_(program, *window_),
      regWatchPage_(program, *window_),
      integrityPage_(program, *window_) {}

// The video is stopped and closed before any page switch, so it does not run on behind another
// page.
void mForm1::TabStrip1_Click() {
    FuncMod::MciStopVideo(program_);
    FuncMod::MciCloseVideo(program_);

    // The selected caption picks the tab's index, and that index picks the frame. For example,
    // "RegWatch" is tab 3, so regF is shown and the other four are hidden. When no caption
    // matches, the frames stay as they were.
    const std::string caption = window_->control<TabStrip>(kTabStrip).selectedCaption();
    // find cannot return null here, because the layout holds TabStrip1.
    const auto& tabs = mForm1Layout().find(std::string(kTabStrip))->tabs;
    for (std::size_t i = 0; i < tabs.size() && i < kFrames.size(); ++i) {
        if (caption != tabs[i].caption) continue;
        for (std::size_t k = 0; k < kFrames.size(); ++k) window_->control<Frame>(kFrames[k]).setVisible(k == i);
        return;
    }
}

// Everything is released before endProgram_, which ends the program at once.
void mForm1::Form_Unload() {
    integrityPage_.EndScan();
    program_.channels.close(Channel::PasswordHold);
    FuncMod::MciCloseVideo(program_);
    program_.channels.closeAll();
    endProgram_();
}

std::array<EventSink*, 5> mForm1::pages() {
    return {&mainPage_, &settingsPage_, &appWatchPage_, &regWatchPage_, &integrityPage_};
}

std::array<const EventSink*, 5> mForm1::pages() const {
    return {&mainPage_, &settingsPage_, &appWatchPage_, &regWatchPage_, &integrityPage_};
}

// Every control's name is unique on the window, so each event reaches only its page.
void mForm1::Click(std::string_view control) {
    // The tab strip belongs to no page, so its click never reaches the pages.
    if (control == kTabStrip) {
        TabStrip1_Click();
        return;
    }
    for (EventSink* page : pages()) page->Click(control);
}

bool mForm1::KeyPress(std::string_view control, int keyAscii) {
    // The first page that returns true ends the search, so later pages never see that key.
    for (EventSink* page : pages()) {
        if (page->KeyPress(control, keyAscii)) return true;
    }
    return false;
}

std::vector<std::string_view> mForm1::controlNames() const {
    // Starts with the strip and the frames, the names this class looks up itself.
    std::vector<std::string_view> names{kTabStrip};
    names.insert(names.end(), kFrames.begin(), kFrames.end());
    for (const EventSink* page : pages()) {
        const auto used = page->controlNames();
        names.insert(names.end(), used.begin(), used.end());
    }
    return names;
}

void mForm1::KeyUp(std::string_view control) {
    for (EventSink* page : pages()) page->KeyUp(control);
}

void mForm1::Change(std::string_view control) {
    for (EventSink* page : pages()) page->Change(control);
}

}  // namespace korvalen::forms
