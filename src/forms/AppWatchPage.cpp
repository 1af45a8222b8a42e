/*
 * Handles the application watcher's clicks. A fixed name-to-method table routes each click. The
 * list is filled by walking the desktop's windows, and the selected title is then looked up again
 * to show its class and process, bring it to the top or ask it to close. The class label's caption
 * doubles as state: targetWindow reads it back to decide whether to search by the typed title or
 * by class and selected title.
 */
#include "forms/AppWatchPage.h"

#include <array>

#include "forms/ClickHandlers.h"
#include "text/Text.h"
#include "windows/ListOpenWindows.h"

namespace korvalen::forms {
namespace {

// One table serves both Click and controlNames, so a name here that the layout lacks shows up in
// the names list.
constexpr std::array<ClickHandler<AppWatchPage>, 4> kClicks = {{
    {"cmdRefresh", &AppWatchPage::cmdRefresh_Click},
    {"lstOpenWindows", &AppWatchPage::lstOpenWindows_Click},
    {"cmdActivate", &AppWatchPage::cmdActivate_Click},
    {"Command4", &AppWatchPage::Command4_Click},
}};

constexpr int kNameBuffer = 255;
// Length of "Class Name: ", the prefix the target lookup cuts off the label again.
constexpr std::size_t kClassPrefixLength = 12;

}  // namespace

AppWatchPage::AppWatchPage(Program& program, Window& window)
    : program_(program),
      txtTitle(window.control<TextBox>("txtTitle")),
      lstOpenWindows(window.control<ListBox>("lstOpenWindows")),
      lblClassName(window.control<Label>("lblClassName")),
      lblCount(window.control<Label>("lblCount")),
      lblProcessID(window.control<Label>("lblProcessID")) {}

void AppWatchPage::cmdRefresh_Click() {
    // Clearing first keeps a second refresh from listing every title twice.
    lstOpenWindows.clear();
    const auto count =
        FuncMod::ListOpenWindows(program_, [this](const std::string& title) { lstOpenWindows.addItem(title); });
    lblCount.setCaption(std::to_string(count) + " open Windows.");
}

void AppWatchPage::lstOpenWindows_Click() {
    const std::string title = selectedTitle();
    txtTitle.setText(title);

    auto& desktop = program_.services.desktop;
    // The window is found again by its title alone, so the result is whichever window the desktop
    // returns for that title.
    const platform::HWND window = desktop.FindWindowA(nullptr, title.c_str());
    std::array<char, kNameBuffer> buffer{};
    desktop.GetClassNameA(window, buffer.data(), kNameBuffer);
    // Forcing the last byte to NUL keeps the string construction inside the buffer even if the
    // call filled it completely.
    buffer.back() = '\0';
    const std::string className(buffer.data());

    std::uint32_t processId = 0;
    // An empty class name is the only sign of failure used here. In that case the process id stays
    // 0 and the label shows 0.
    if (className.empty()) {
        lblClassName.setCaption("Window Not Found!!!");
    } else {
        lblClassName.setCaption("Class Name: " + className);
        desktop.GetWindowThreadProcessId(window, &processId);
    }
    lblProcessID.setCaption("ProcessID: " + std::to_string(processId));
}

platform::HWND AppWatchPage::targetWindow() {
    auto& desktop = program_.services.desktop;
    const std::string caption = lblClassName.caption();
    // A blank caption means the list has not been clicked, so only the typed title is searched
    // for.
    if (text::trimBlanks(caption).empty()) {
        const std::string title = text::trimBlanks(txtTitle.text());
        return desktop.FindWindowA(nullptr, title.c_str());
    }
    // The class name is what follows the 12-character prefix. A caption of 12 characters or fewer
    // gives an empty class name.
    const std::string className = caption.size() > kClassPrefixLength ? caption.substr(kClassPrefixLength) : "";
    // This searches by the selected list entry, not by the text box.
    return desktop.FindWindowA(className.c_str(), selectedTitle().c_str());
}

void AppWatchPage::cmdActivate_Click() {
    const platform::HWND window = targetWindow();
    // 0 is the not-found result, so nothing is brought to the top.
    if (window != 0) program_.services.desktop.BringWindowToTop(window);
}

void AppWatchPage::Command4_Click() {
    // The close request serves the user interface until the window has handled it (it may ask
    // its own user first): a second Close App meanwhile would close another window inside it.
    ReentryGuard guard(closing_);
    // A false guard means a close request is already in progress further up the stack.
    if (!guard) return;
    // The watch is taken before the message is sent, because handling WM_CLOSE can end this page's
    // lifetime.
    const auto watch = lifetime_.watch();
    const platform::HWND window = targetWindow();
    const std::string question =
        "Are you sure you want to close " + txtTitle.text() + "(" + std::to_string(window) + ")";
    if (program_.services.dialogs.msgBox(question, platform::MsgBoxButtons::YesNo) == platform::MsgBoxAnswer::Yes) {
        program_.services.desktop.SendMessageA(window, platform::WM_CLOSE, 0, 0);
        // If the page is gone, its controls must not be touched, so the refresh is skipped.
        if (!watch.alive()) return;
    }
    // The list is refreshed whether the answer was Yes or No.
    cmdRefresh_Click();
}

std::string AppWatchPage::selectedTitle() const {
    const int index = lstOpenWindows.listIndex();
    // A listIndex of -1 gives an empty title rather than calling list with -1.
    return index < 0 ? std::string() : lstOpenWindows.list(index);
}

void AppWatchPage::Click(std::string_view control) { dispatchClick(kClicks, *this, control); }

std::vector<std::string_view> AppWatchPage::controlNames() const {
    std::vector<std::string_view> names;
    addControlNames(kClicks, names);
    return names;
}

}  // namespace korvalen::forms
