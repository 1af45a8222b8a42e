#include "ui/main/mForm1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QTabBar>
#include <cstdlib>

#include "platform/ProfileWriterBatching.h"
#include "ui/common/Twips.h"
#include "ui/common/WindowPlacement.h"
#include "video/VideoCommands.h"

namespace korvalen::ui {
namespace {

struct Tab {
    const char* caption;
    const char* key;
    const char* tag;
    const char* toolTip;
};

constexpr std::array<Tab, 5> kTabs = {{
    {"Main", "main", "Main", "MainScreen"},
    {"Settings", "Settings", "s", "Settings"},
    {"AppWatch", "AppWatch", "AppWatch", "Currently running application windows"},
    {"RegWatch", "RegWatch", "RegWatch", "Registry Watch"},
    {"IntegrityChecker", "IntegrityChecker", "IntegrityChecker", "File Integrity Checker"},
}};

}  // namespace

mForm1::mForm1(Program& program) : program_(program) {
    setObjectName(QStringLiteral("mForm1"));
    setWindowTitle(QStringLiteral("Welcome to Korvalen"));
    setWindowIcon(programIcon());
    setFixedSize(twips(5265), twips(4410));

    // The strip's body is drawn behind the frames; the row of tabs runs along its top.
    TabStrip1 = new QTabBar(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    TabStrip1->setDrawBase(false);
    TabStrip1->setExpanding(false);
    TabStrip1->setUsesScrollButtons(false);
    // Clicking a tab gives the strip the focus, so the arrow keys move between pages.
    TabStrip1->setFocusPolicy(Qt::StrongFocus);
    for (const Tab& tab : kTabs) {
        const int index = TabStrip1->addTab(QString::fromLatin1(tab.caption));
        TabStrip1->setTabToolTip(index, QString::fromLatin1(tab.toolTip));
        TabStrip1->setTabData(index, QStringList{QString::fromLatin1(tab.key), QString::fromLatin1(tab.tag)});
    }
    const QRect strip = twipsRect(0, 0, 5295, 4455);
    const int tabHeight = TabStrip1->sizeHint().height();
    TabStrip1->setGeometry(strip.left(), strip.top(), strip.width(), tabHeight);
    tabBody_ = new QFrame(this);
    tabBody_->setObjectName(QStringLiteral("TabStrip1Body"));
    tabBody_->setFrameShape(QFrame::StyledPanel);
    tabBody_->setGeometry(strip.left(), tabHeight - 1, strip.width(), strip.height() - tabHeight + 1);
    tabBody_->lower();

    pages = CreatePages(program_, this);
    for (QGroupBox* page : {pages.mainF, pages.setF, pages.appF, pages.regF, pages.intF}) {
        page->raise();
        page->setVisible(page == pages.mainF);
    }

    // A click on the selected tab runs the handler too; a change of tab by keyboard as well.
    connect(TabStrip1, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
    connect(TabStrip1, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index == TabStrip1->currentIndex()) TabStrip1_Click();
    });

    // Closing ends the program at once, even in the middle of a scan or listing that is yielding.
    endProgram = [] { std::quick_exit(0); };
    centreOnScreen(*this);
}

void mForm1::TabStrip1_Click() {
    FuncMod::MciStopVideo(program_);
    FuncMod::MciCloseVideo(program_);

    const QString caption = TabStrip1->tabText(TabStrip1->currentIndex());
    const std::array<QGroupBox*, 5> frames = {pages.mainF, pages.setF, pages.appF, pages.regF, pages.intF};
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        if (caption != QString::fromLatin1(kTabs[i].caption)) continue;
        for (std::size_t k = 0; k < frames.size(); ++k) frames[k]->setVisible(k == i);
        return;
    }
}

void mForm1::closeEvent(QCloseEvent* event) {
    // Records a running scan holds must reach the database before the program ends mid-scan.
    platform::CommitHeldProfileWrites(program_.services.profile);
    program_.channels.close(Channel::PasswordHold);
    FuncMod::MciCloseVideo(program_);
    program_.channels.closeAll();
    event->accept();
    endProgram();
}

}  // namespace korvalen::ui
