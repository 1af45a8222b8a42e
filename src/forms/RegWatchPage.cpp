#include "forms/RegWatchPage.h"

#include <array>

#include "forms/ClickHandlers.h"
#include "registry/AutorunsListing.h"

namespace korvalen::forms {
namespace {

constexpr std::array<ClickHandler<RegWatchPage>, 2> kClicks = {{
    {"Command1", &RegWatchPage::Command1_Click},
    {"List2", &RegWatchPage::List2_Click},
}};

// The listing's lines go into List2; it stops when the page is gone.
class ListInto : public AutorunsListing {
public:
    ListInto(ListBox& list, const Lifetime::Watch& watch) : list_(list), watch_(watch) {}
    void addLine(const std::string& line) override { list_.addItem(line); }
    void value(const AutorunsValue&) override {}
    void keyMissing(const std::string&, const std::string&) override {}
    void keyRefused(const std::string&, const std::string&, long) override {}
    bool goOn() override { return watch_.alive(); }

private:
    ListBox& list_;
    const Lifetime::Watch& watch_;
};

}  // namespace

RegWatchPage::RegWatchPage(Program& program, Window& window)
    : program_(program), List2(window.control<ListBox>("List2")), Text4(window.control<TextBox>("Text4")) {}

void RegWatchPage::Command1_Click() {
    // A second listing started in a yield would interleave its lines with this one's.
    ReentryGuard guard(listing_);
    if (!guard) return;
    // The page may be destroyed while the listing yields (the window closes); then it stops.
    const auto watch = lifetime_.watch();
    ListBox& list = List2;
    list.clear();
    ListInto into(list, watch);
    ListAutoruns(program_, into);
}

void RegWatchPage::List2_Click() {
    const int row = List2.listIndex();
    if (row < 0) return;
    Text4.setText(List2.list(row));
}

void RegWatchPage::Click(std::string_view control) { dispatchClick(kClicks, *this, control); }

std::vector<std::string_view> RegWatchPage::controlNames() const {
    std::vector<std::string_view> names;
    addControlNames(kClicks, names);
    return names;
}

}  // namespace korvalen::forms
