#pragma once

#include <string_view>

#include "app/Program.h"
#include "forms/ReentryGuard.h"
#include "forms/Window.h"
#include "forms/IntegrityPageTexts.h"

namespace korvalen::forms {

// The integrity checker: one test button per family of system files, a Stop button, the results
// of the last scan, its progress, the file in work and the time taken.
class IntegrityPage : public EventSink, public IntegrityDisplay {
public:
    IntegrityPage(Program& program, Window& window);

    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();

    // Asks a running scan to stop and puts the records it holds into the database: on Stop, and
    // when the window closes in the middle of a scan.
    void EndScan();
    bool scanRunning() const { return scanning_.running(); }

    void Click(std::string_view control) override;
    std::vector<std::string_view> controlNames() const override;

    // What the scan shows.
    void setWindowCaption(const std::string& caption) override;
    void clearList() override;
    void addListItem(const std::string& item) override;
    int progressMax() const override;
    void setProgressMax(int max) override;
    int progressValue() const override;
    void setProgressValue(int value) override;
    void setCurrentFile(const std::string& text) override;
    void setTimeTaken(const std::string& text) override;

private:
    void runTest(std::string_view ext1, std::string_view ext2);

    Program& program_;
    Form& form_;
    ListBox& List1;
    Label& Label4;
    Label& Label5;
    ProgressBar& pb1;
    ReentryFlag scanning_;
    IntegrityPageTexts texts_{*this};
};

}  // namespace korvalen::forms
