#pragma once

#include <cstdint>
#include <string>

#include "platform/Desktop.h"

// The controls a form's handlers talk to. A toolkit implements them over its own native controls;
// they hold no decision. Text is Windows-1252 in std::string; places and sizes are in twips.
namespace korvalen::forms {

class Control {
public:
    virtual ~Control() = default;
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// The window itself.
class Form : public Control {
public:
    virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& caption) = 0;
};

class Label : public Control {
public:
    virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& caption) = 0;
};

class TextBox : public Control {
public:
    // A character that Windows-1252 cannot hold reads as "?".
    virtual std::string text() const = 0;
    // False when the box holds a character that Windows-1252 cannot hold.
    virtual bool textIsWindows1252() const = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setFocus() = 0;
};

class CommandButton : public Control {};

class Frame : public Control {};

// Lines of text; `listIndex` is the selected line, -1 for none.
class ListBox : public Control {
public:
    virtual void clear() = 0;
    virtual void addItem(const std::string& item) = 0;
    virtual int listCount() const = 0;
    virtual int listIndex() const = 0;
    // The line exactly as it was added; empty for an index out of range.
    virtual std::string list(int index) const = 0;
};

// A picture; its window handle is what a video is played into.
class PictureBox : public Control {
public:
    virtual platform::HWND hWnd() = 0;
};

class ProgressBar : public Control {
public:
    virtual int max() const = 0;
    virtual void setMax(int max) = 0;
    virtual int value() const = 0;
    virtual void setValue(int value) = 0;
};

class TabStrip : public Control {
public:
    // The caption of the selected tab.
    virtual std::string selectedCaption() const = 0;
};

}  // namespace korvalen::forms
