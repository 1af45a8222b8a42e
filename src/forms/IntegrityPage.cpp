/*
 * Routes the integrity page's buttons. Four test buttons run the scan for one or two extensions,
 * and the fifth ends a scan and reloads the database into the list. The page also implements
 * IntegrityDisplay, forwarding each call to one control, so texts_ can drive the list, labels, bar
 * and caption as the scan reports. The scanning_ flag allows only one scan at a time.
 */
#include "forms/IntegrityPage.h"

#include "forms/ClickHandlers.h"
#include "integrity/IntegrityDatabase.h"
#include "integrity/IntegrityScan.h"
#include "platform/ProfileWriterBatching.h"

namespace korvalen::forms {
namespace {

constexpr std::array<ClickHandler<IntegrityPage>, 5> kClicks = {{
    {"Command5", &IntegrityPage::Command5_Click},
    {"Command6", &IntegrityPage::Command6_Click},
    {"Command7", &IntegrityPage::Command7_Click},
    {"Command8", &IntegrityPage::Command8_Click},
    {"Command9", &IntegrityPage::Command9_Click},
}};

}  // namespace

IntegrityPage::IntegrityPage(Program& program, Window& window)
    : program_(program),
      form_(window.form()),
      List1(window.control<ListBox>("List1")),
      Label4(window.control<Label>("Label4")),
      Label5(window.control<Label>("Label5")),
      pb1(window.control<ProgressBar>("pb1")) {}

void IntegrityPage::Command5_Click() { runTest(".DLL", "..."); }
void IntegrityPage::Command6_Click() { runTest(".DRV", "..."); }
void IntegrityPage::Command7_Click() { runTest(".386", ".SYS"); }
void IntegrityPage::Command8_Click() { runTest(".OCX", "..."); }

void IntegrityPage::Command9_Click() {
    // Held profile writes are committed before the reload, so the list read back includes the
    // records the stopped scan held.
    EndScan();
    LoadIntegrityFile(program_, program_.state.IntegrityFile);
    form_.setCaption("Welcome to Korvalen");
}

void IntegrityPage::EndScan() {
    program_.state.StopRequested = true;
    platform::CommitHeldProfileWrites(program_.services.profile);
}

void IntegrityPage::runTest(std::string_view ext1, std::string_view ext2) {
    // The scan yields to the event loop; a second scan started from one of its yields would walk
    // the folder under the first, so the test buttons wait until it has finished.
    ReentryGuard guard(scanning_);
    if (!guard) return;
    // Clearing the flag stops an earlier Stop from ending this scan as soon as it begins.
    program_.state.StopRequested = false;
    const auto recording = RunIntegrityCheck(program_, texts_, ext1, ext2);
    // The list is reloaded from the integrity file after the scan, replacing the scan's own lines.
    LoadIntegrityFile(program_, program_.state.IntegrityFile);
    // A message is shown only when some records were not stored.
    if (recording.unrecorded == 0) return;
    // The list says " -> Saved" as the scan goes; this is where a record that did not reach the
    // database is owned up to, with how many did reach it when some did.
    const std::string where = program_.services.runtime.pathForUser(program_.state.IntegrityFile);
    // For example, saved 10 and unrecorded 3 gives recorded 7, and the message reads "7 of the 10
    // … The other 3".
    const int recorded = recording.saved - recording.unrecorded;
    // The `recorded <= 0` branch covers the case where none were stored. "\r" breaks the message
    // into lines.
    const std::string text =
        recorded <= 0 ? "Korvalen could not record the checksums of the files listed as Saved in\r" + where +
                            "\rThose files will be saved again by the next test."
                      : "Korvalen recorded the checksums of " + std::to_string(recorded) + " of the " +
                            std::to_string(recording.saved) + " files listed as Saved in\r" + where + "\rThe other " +
                            std::to_string(recording.unrecorded) + " will be saved again by the next test.";
    program_.services.dialogs.msgBox(text, platform::MsgBoxButtons::Ok);
}

void IntegrityPage::Click(std::string_view control) { dispatchClick(kClicks, *this, control); }

std::vector<std::string_view> IntegrityPage::controlNames() const {
    std::vector<std::string_view> names;
    addControlNames(kClicks, names);
    return names;
}

// These overrides each forward one IntegrityDisplay call to the control named in that interface.
void IntegrityPage::setWindowCaption(const std::string& caption) { form_.setCaption(caption); }
void IntegrityPage::clearList() { List1.clear(); }
void IntegrityPage::addListItem(const std::string& item) { List1.addItem(item); }
int IntegrityPage::progressMax() const { return pb1.max(); }
void IntegrityPage::setProgressMax(int max) { pb1.setMax(max); }
int IntegrityPage::progressValue() const { return pb1.value(); }
void IntegrityPage::setProgressValue(int value) { pb1.setValue(value); }
void IntegrityPage::setCurrentFile(const std::string& text) { Label4.setCaption(text); }
void IntegrityPage::setTimeTaken(const std::string& text) { Label5.setCaption(text); }

}  // namespace korvalen::forms
