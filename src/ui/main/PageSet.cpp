/*
 * Builds the five pages with the same program and parent, in the order of PageSet's fields. As
 * children of parent, the pages are deleted along with it.
 */
#include "ui/main/PageSet.h"

#include "ui/main/AppWatchPage.h"
#include "ui/main/IntegrityPage.h"
#include "ui/main/MainPage.h"
#include "ui/main/RegWatchPage.h"
#include "ui/main/SettingsPage.h"

namespace korvalen::ui {

PageSet CreatePages(Program& program, QWidget* parent) {
    PageSet pages;
    pages.mainF = new MainPage(program, parent);
    pages.setF = new SettingsPage(program, parent);
    pages.appF = new AppWatchPage(program, parent);
    pages.regF = new RegWatchPage(program, parent);
    pages.intF = new IntegrityPage(program, parent);
    return pages;
}

}  // namespace korvalen::ui
