#include "ui/main/PageSet.h"

#include "ui/common/Twips.h"
#include "ui/main/SettingsPage.h"

namespace korvalen::ui {
namespace {

QGroupBox* frame(QWidget* parent, const char* name, const char* caption, int height) {
    auto* f = new QGroupBox(QString::fromUtf8(caption), parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(twipsRect(120, 360, 5055, height));
    return f;
}

}  // namespace

PageSet CreatePages(Program& program, QWidget* parent) {
    PageSet pages;
    pages.mainF = frame(parent, "mainF", "Main - Click Pic for Intro", 3975);
    pages.setF = new SettingsPage(program, parent);
    pages.appF = frame(parent, "appF", "Application Watcher - What's running that you can't \"see\"?", 3375);
    pages.regF = frame(parent, "regF", "Registry Watcher - What's being loaded behind your back?", 3375);
    pages.intF = frame(parent, "intF", "Integrity Checker - Advanced File Security Checker", 3375);
    return pages;
}

}  // namespace korvalen::ui
