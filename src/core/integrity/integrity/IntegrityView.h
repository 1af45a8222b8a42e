#pragma once

#include <string>

namespace korvalen {

// What the scan writes to the integrity page and the main window. Progress numbers are whole;
// the scan itself keeps the bar's maximum above 0 and its value within the maximum.
class IntegrityView {
public:
    virtual ~IntegrityView() = default;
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

}  // namespace korvalen
