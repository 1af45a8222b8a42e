#pragma once

#include <string>

#include "integrity/IntegrityResults.h"

namespace korvalen::forms {

// The integrity page's controls and the main window's caption as the scan's texts reach them.
// Progress numbers are whole; the texts keep the bar's maximum above 0 and its value within it.
class IntegrityDisplay {
public:
    virtual ~IntegrityDisplay() = default;
    virtual void setWindowCaption(const std::string& caption) = 0;
    virtual void clearList() = 0;                           // List1
    virtual void addListItem(const std::string& item) = 0;  // List1
    virtual int progressMax() const = 0;                    // pb1
    virtual void setProgressMax(int max) = 0;
    virtual int progressValue() const = 0;
    virtual void setProgressValue(int value) = 0;
    virtual void setCurrentFile(const std::string& text) = 0;  // Label4
    virtual void setTimeTaken(const std::string& text) = 0;    // Label5
};

// Turns what the scan reports into the page's texts and bar, each as the scan reports it.
class IntegrityPageTexts : public IntegrityScanEvents {
public:
    explicit IntegrityPageTexts(IntegrityDisplay& display) : display_(display) {}

    void started() override;
    void counted(int files) override;
    void entryReached() override;
    void fileRead(const std::string& name) override;
    void fileDone(int done, int total) override;
    void fileResult(const IntegrityFileResult& result) override;
    void finished(const IntegritySummary& summary) override;

private:
    IntegrityDisplay& display_;
};

}  // namespace korvalen::forms
