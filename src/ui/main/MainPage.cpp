#include "ui/main/MainPage.h"

#include <QMouseEvent>
#include <QPixmap>

#include "ui/common/Twips.h"
#include "ui/video/WidgetHandles.h"
#include "video/VideoCommands.h"

// The splash lives in a resource of a static library, which the linker keeps only when asked.
static void initSplashResource() { Q_INIT_RESOURCE(video); }

namespace korvalen::ui {

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

MainPage::MainPage(Program& program, QWidget* parent) : PageFrame(parent), program_(program) {
    setObjectName(QStringLiteral("mainF"));
    setTitle(QStringLiteral("Main - Click Pic for Intro"));
    setGeometry(twipsRect(120, 360, 5055, 3975));

    Picture1 = new PictureBox(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsRect(120, 240, 4800, 3600));  // 320 x 240 pixels, the splash's size
    initSplashResource();
    Picture1->setPixmap(QPixmap(QStringLiteral(":/korvalen/splash.png")));
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(Picture1, &PictureBox::clicked, this, &MainPage::Picture1_Click);
}

void MainPage::Picture1_Click() {
    const std::string mode = FuncMod::MciStatusMode(program_);
    if (mode == "playing") return;
    std::string path = program_.services.runtime.applicationPath();
    if (path.empty() || path.back() != '\\') path += '\\';
    path += "test3.mpg";
    // The results are left unread: a video that cannot play leaves the still picture in place.
    if (mode == "ERROR")
        FuncMod::MciOpenVideo(program_, static_cast<std::int32_t>(WidgetHandles::handleOf(Picture1)), path,
                              "MPEGVideo");
    FuncMod::MciPlay(program_, "", "");
}

}  // namespace korvalen::ui
