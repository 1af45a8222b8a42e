#include "ui/main/IntegrityPage.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "integrity/IntegrityDatabase.h"
#include "integrity/IntegrityScan.h"
#include "platform/ProfileWriterBatching.h"
#include "ui/common/QtText.h"
#include "ui/common/Controls.h"
#include "ui/common/ListBox.h"
#include "ui/common/Twips.h"

namespace korvalen::ui {
namespace {

// The bar shows no text, yet every change of value has the text formatted to decide whether to
// repaint; a scan changes the value once per file.
class ProgressBarWithoutText : public QProgressBar {
public:
    using QProgressBar::QProgressBar;
    QString text() const override { return isTextVisible() ? QProgressBar::text() : QString(); }
};

}  // namespace

IntegrityPage::IntegrityPage(Program& program, QWidget* parent) : PageFrame(parent), program_(program) {
    setObjectName(QStringLiteral("intF"));
    setTitle(QStringLiteral("Integrity Checker - Advanced File Security Checker"));
    setGeometry(twipsRect(120, 360, 5055, 3375));

    List1 = new ListBox(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setGeometry(twipsRect(120, 240, 2895, 2400));
    List1->setSortingEnabled(false);
    // Every line is one line of text: the list need not measure each of thousands of items.
    List1->setUniformItemSizes(true);

    Label5 = makeLabel(this, "Label5", "Time Taken: 000 Minutes", twipsRect(3000, 240, 1935, 255));
    Command5 = makeButton(this, "Command5", "Dynamic Linked Library  File Test (DLL)", twipsRect(3000, 480, 1935, 495));
    Command6 = makeButton(this, "Command6", "Driver File Test (Drv)", twipsRect(3000, 1080, 1935, 375));
    Command7 = makeButton(this, "Command7", "System File Test (386, Sys)", twipsRect(3000, 1560, 1935, 495));
    Command8 = makeButton(this, "Command8", "ActiveX File Test (OCX)", twipsRect(3000, 2160, 1935, 495));
    Label8 = makeLabel(this, "Label8", "Korvalen - CRC-32 fingerprints of your system files",
                       twipsRect(120, 2640, 4815, 255));
    // Wide enough for any file name up to the frame's edge: a transparent label looks the same as
    // one sized to its text, without measuring the text for every file of a scan.
    Label4 = makeLabel(this, "Label4", "", twipsRect(120, 2880, 4815, 255));
    Command9 = makeButton(this, "Command9", "Stop", twipsRect(4320, 3000, 615, 255));
    Label7 = makeLabel(this, "Label7", "<- Total Progress", twipsRect(3000, 3060, 1935, 255));

    pb1 = new ProgressBarWithoutText(this);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setGeometry(twipsRect(120, 3120, 2655, 135));
    pb1->setRange(0, 100);
    pb1->setValue(0);
    pb1->setTextVisible(false);

    connect(Command5, &QPushButton::clicked, this, &IntegrityPage::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &IntegrityPage::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &IntegrityPage::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &IntegrityPage::Command8_Click);
    connect(Command9, &QPushButton::clicked, this, &IntegrityPage::Command9_Click);
}

void IntegrityPage::Command5_Click() { runTest(".DLL", "..."); }
void IntegrityPage::Command6_Click() { runTest(".DRV", "..."); }
void IntegrityPage::Command7_Click() { runTest(".386", ".SYS"); }
void IntegrityPage::Command8_Click() { runTest(".OCX", "..."); }

void IntegrityPage::Command9_Click() {
    program_.state.StopRequested = true;
    // The records saved so far must be in the file before it is read back.
    platform::CommitHeldProfileWrites(program_.services.profile);
    LoadIntegrityFile(program_, program_.state.IntegrityFile);
    window()->setWindowTitle(QStringLiteral("Welcome to Korvalen"));
}

void IntegrityPage::runTest(std::string_view ext1, std::string_view ext2) {
    // The scan yields to the event loop; a second scan started from one of its yields would walk
    // the folder under the first, so the test buttons wait until it has finished.
    if (scanning_) return;
    scanning_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{scanning_};
    program_.state.StopRequested = false;
    const bool recorded = RunIntegrityCheck(program_, *this, ext1, ext2);
    LoadIntegrityFile(program_, program_.state.IntegrityFile);
    if (!recorded) {
        // The list says " -> Saved" as the scan goes; this is where a record that did not reach
        // the database is owned up to.
        program_.services.dialogs.msgBox("Korvalen could not record the checksums of the files listed as Saved in\r" +
                                             program_.services.runtime.pathForUser(program_.state.IntegrityFile) +
                                             "\rThose files will be saved again by the next test.",
                                         platform::MsgBoxButtons::Ok);
    }
}

void IntegrityPage::setWindowCaption(const std::string& caption) {
    // The scan sets the caption for every entry; it changes at most a hundred times.
    const QString title = toQString(caption);
    if (window()->windowTitle() != title) window()->setWindowTitle(title);
}

void IntegrityPage::clearList() { List1->clear(); }

void IntegrityPage::addListItem(const std::string& item) { List1->addItem(toQString(item)); }

int IntegrityPage::progressMax() const { return pb1->maximum(); }

void IntegrityPage::setProgressMax(int max) { pb1->setMaximum(max); }

int IntegrityPage::progressValue() const { return pb1->value(); }

void IntegrityPage::setProgressValue(int value) {
    // A visible progress bar paints itself, and the window with it, at once whenever its value
    // moves a pixel; once per file that was most of a scan's time. With updates held it is
    // painted along with the rest of the page at the next yield.
    const bool updates = pb1->updatesEnabled();
    pb1->setUpdatesEnabled(false);
    pb1->setValue(value);
    pb1->setUpdatesEnabled(updates);
}

void IntegrityPage::setCurrentFile(const std::string& text) { Label4->setText(toQString(text)); }

void IntegrityPage::setTimeTaken(const std::string& text) { Label5->setText(toQString(text)); }

}  // namespace korvalen::ui
