#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/KeyCodes.h"
#include "forms/Window.h"

// A toolkit without a screen: controls keep their state in plain members, and a test plays the
// user's part through the window (clicks, typed keys, a chosen line, closing).
namespace korvalen::fakes {

template <typename Base>
struct FakeControl : Base {
    bool shown = true;
    bool enabled = true;
    void setVisible(bool visible) override { shown = visible; }
    bool visible() const override { return shown; }
    void setEnabled(bool on) override { enabled = on; }
};

struct FakeForm : FakeControl<forms::Form> {
    std::string title;
    // Unlike title, this keeps the whole history, so a test can see a caption that a form set and
    // then replaced.
    std::vector<std::string> titles;  // every caption set, in order
    std::string caption() const override { return title; }
    void setCaption(const std::string& caption) override {
        title = caption;
        titles.push_back(caption);
    }
};

struct FakeLabel : FakeControl<forms::Label> {
    std::string text;
    std::string caption() const override { return text; }
    void setCaption(const std::string& caption) override { text = caption; }
};

struct FakeTextBox : FakeControl<forms::TextBox> {
    std::string value;
    // Text set through setText always counts as Windows-1252; only put can mark a box's text
    // otherwise.
    bool windows1252 = true;
    bool focused = false;
    std::string text() const override { return value; }
    bool textIsWindows1252() const override { return windows1252; }
    void setText(const std::string& text) override {
        value = text;
        windows1252 = true;
    }
    void setFocus() override { focused = true; }
};

struct FakeCommandButton : FakeControl<forms::CommandButton> {};
struct FakeFrame : FakeControl<forms::Frame> {};

struct FakeListBox : FakeControl<forms::ListBox> {
    std::vector<std::string> items;
    // -1 means no line is chosen, as after clear; list answers an empty string for this or any
    // other index outside the items.
    int selected = -1;
    void clear() override {
        items.clear();
        selected = -1;
    }
    void addItem(const std::string& item) override { items.push_back(item); }
    int listCount() const override { return static_cast<int>(items.size()); }
    int listIndex() const override { return selected; }
    std::string list(int index) const override {
        return index >= 0 && index < listCount() ? items[static_cast<std::size_t>(index)] : std::string();
    }
};

struct FakePictureBox : FakeControl<forms::PictureBox> {
    platform::HWND handle = 0x4711;
    platform::HWND hWnd() override { return handle; }
};

struct FakeProgressBar : FakeControl<forms::ProgressBar> {
    int maximum = 100;
    int current = 0;
    int max() const override { return maximum; }
    void setMax(int max) override { maximum = max; }
    int value() const override { return current; }
    void setValue(int value) override { current = value; }
};

struct FakeTabStrip : FakeControl<forms::TabStrip> {
    std::vector<std::string> captions;
    // Starts on the first tab; selectedCaption gives an empty string when the index falls outside
    // captions.
    int selected = 0;
    std::string selectedCaption() const override {
        return selected >= 0 && selected < static_cast<int>(captions.size())
                   ? captions[static_cast<std::size_t>(selected)]
                   : std::string();
    }
};

class FakeWindow : public forms::Window {
public:
    // The form starts hidden, with the layout's caption as its title, so a test must call show
    // before it can check that a form hides.
    FakeWindow(const forms::FormLayout& layout, forms::EventSink& events) : layout_(layout), events_(events) {
        form_.title = layout.caption;
        form_.shown = false;
        for (const auto& c : layout.controls) add(c);
    }

    forms::Form& form() override { return form_; }
    void show() override { form_.shown = true; }
    void hide() override { form_.shown = false; }

    FakeForm& fakeForm() { return form_; }
    template <typename T>
    T& get(const std::string& name) {
        return control<T>(name);
    }

    // What the user does, always to a control the window has: another name is the test's mistake.
    void click(const std::string& name) {
        // Checks the layout rather than the fake controls, so a Line's name passes here even
        // though no control is made for it.
        requireOnLayout(name);
        events_.Click(name);
    }
    // A key with a character code: the form may take it; otherwise the box edits its text.
    void press(const std::string& name, int keyAscii) {
        requireOnLayout(name);
        // KeyPress returning true means the form took the key, and the box is left alone.
        // Otherwise Backspace drops one character, codes from 32 up are appended, and lower codes
        // leave the text as it is. Change fires in all three cases, and KeyUp follows either way.
        // For example, 'a' on an ignored empty box gives "a", then Change, then KeyUp.
        if (!events_.KeyPress(name, keyAscii)) {
            auto& box = get<FakeTextBox>(name);
            if (keyAscii == forms::kBackspaceKey) {
                if (!box.value.empty()) box.value.pop_back();
            } else if (keyAscii >= 32) {
                box.value += static_cast<char>(keyAscii);
            }
            events_.Change(name);
        }
        events_.KeyUp(name);
    }
    void type(const std::string& name, const std::string& text) {
        // The cast through unsigned char keeps bytes above 127 positive, so 0xE9 arrives as 233
        // and is appended rather than treated like a code below 32.
        for (char c : text) press(name, static_cast<unsigned char>(c));
    }
    // Text put into a box other than by typing (pasted, dropped).
    void put(const std::string& name, const std::string& text, bool windows1252 = true) {
        // Unlike press, this fires neither KeyPress nor KeyUp, only Change, and it does not check
        // the name against the layout.
        auto& box = get<FakeTextBox>(name);
        box.value = text;
        box.windows1252 = windows1252;
        events_.Change(name);
    }
    // The user chooses a line of a list.
    void choose(const std::string& name, int index) {
        // The index is not checked, so a test can choose a line the list lacks; list then answers
        // an empty string.
        get<FakeListBox>(name).selected = index;
        events_.Click(name);
    }
    void selectTab(int index) {
        get<FakeTabStrip>("TabStrip1").selected = index;
        events_.Click("TabStrip1");
    }
    // Only Unload fires; the form stays shown unless the sink hides it.
    void close() { events_.Unload(); }

private:
    void requireOnLayout(const std::string& name) const {
        if (layout_.find(name) == nullptr) throw std::logic_error("no such control on " + layout_.name + ": " + name);
    }
    void add(const forms::ControlLayout& c) {
        using K = forms::ControlKind;
        std::unique_ptr<forms::Control> control;
        switch (c.kind) {
            case K::Label: {
                auto label = std::make_unique<FakeLabel>();
                label->text = c.caption;
                control = std::move(label);
                break;
            }
            case K::TextBox: {
                auto box = std::make_unique<FakeTextBox>();
                box->value = c.caption;
                control = std::move(box);
                break;
            }
            case K::CommandButton: control = std::make_unique<FakeCommandButton>(); break;
            case K::ListBox: control = std::make_unique<FakeListBox>(); break;
            case K::Frame: control = std::make_unique<FakeFrame>(); break;
            case K::PictureBox: control = std::make_unique<FakePictureBox>(); break;
            case K::ProgressBar: {
                auto bar = std::make_unique<FakeProgressBar>();
                bar->maximum = c.max;
                control = std::move(bar);
                break;
            }
            case K::TabStrip: {
                auto strip = std::make_unique<FakeTabStrip>();
                for (const auto& tab : c.tabs) strip->captions.push_back(tab.caption);
                control = std::move(strip);
                break;
            }
            // A Line gets no control, so nothing is added under its name.
            case K::Line: return;
        }
        // The layout's visible flag sets the starting state, in place of the true that every fake
        // starts with.
        control->setVisible(c.visible);
        Window::add(c.name, std::move(control));
    }

    const forms::FormLayout& layout_;
    forms::EventSink& events_;
    FakeForm form_;
};

class FakeToolkit : public forms::Toolkit {
public:
    std::unique_ptr<forms::Window> createWindow(const forms::FormLayout& layout, forms::EventSink& events) override {
        // The map keeps a non-owning pointer while the returned unique_ptr owns the window; a
        // second window with the same layout name replaces the entry.
        auto window = std::make_unique<FakeWindow>(layout, events);
        windows[layout.name] = window.get();
        return window;
    }
    std::map<std::string, FakeWindow*> windows;
};

}  // namespace korvalen::fakes
