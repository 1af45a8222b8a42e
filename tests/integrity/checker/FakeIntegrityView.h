#pragma once

#include <string>
#include <vector>

#include "forms/IntegrityPageTexts.h"

namespace korvalen {

// Records what the page shows of a scan; the bar starts as the page's does (0..100, value 0).
struct FakeIntegrityDisplay : forms::IntegrityDisplay {
    std::vector<std::string> captions;
    std::vector<std::string> list;
    int max = 100;
    int value = 0;
    std::string currentFile;
    std::string timeTaken = "Time Taken: 000 Minutes";

    void setWindowCaption(const std::string& caption) override { captions.push_back(caption); }
    void clearList() override { list.clear(); }
    void addListItem(const std::string& item) override { list.push_back(item); }
    int progressMax() const override { return max; }
    void setProgressMax(int m) override { max = m; }
    int progressValue() const override { return value; }
    void setProgressValue(int v) override { value = v; }
    void setCurrentFile(const std::string& text) override { currentFile = text; }
    void setTimeTaken(const std::string& text) override { timeTaken = text; }
};

// The scan's reports made into the page's texts over a FakeIntegrityDisplay.
struct FakeIntegrityView : FakeIntegrityDisplay, forms::IntegrityPageTexts {
    FakeIntegrityView() : forms::IntegrityPageTexts(static_cast<FakeIntegrityDisplay&>(*this)) {}
    FakeIntegrityView(const FakeIntegrityView&) = delete;
    FakeIntegrityView& operator=(const FakeIntegrityView&) = delete;
};

}  // namespace korvalen
