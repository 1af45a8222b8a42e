#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forms/Controls.h"
#include "forms/Layout.h"

namespace korvalen::forms {

// What a toolkit reports of a window's controls, each by the control's name. A toolkit forwards
// only what the user did: a click (on a list, a choice of line the user made), a key press with the
// character code Windows delivers for it (keys that deliver none are not forwarded), a key's
// release, a change of a text box's text, and the closing of the window.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void Click(std::string_view /*control*/) {}
    // True when the form takes the key, so the control does not get it.
    virtual bool KeyPress(std::string_view /*control*/, int /*keyAscii*/) { return false; }
    virtual void KeyUp(std::string_view /*control*/) {}
    virtual void Change(std::string_view /*control*/) {}
    virtual void Unload() {}
    // Every control name the form looks up or tells events apart by. Each must be on the window's
    // layout: a misspelt one would drop its control's events without a word, so a test holds these
    // against the layout.
    virtual std::vector<std::string_view> controlNames() const { return {}; }
};

// One window a toolkit made from a layout: the form and its controls by name.
class Window {
public:
    virtual ~Window() = default;
    virtual Form& form() = 0;
    // Shows the window and makes it the active one.
    virtual void show() = 0;
    virtual void hide() = 0;

    template <typename T>
    T& control(std::string_view name) {
        const auto it = controls_.find(name);
        T* found = it == controls_.end() ? nullptr : dynamic_cast<T*>(it->second.get());
        if (found == nullptr) throw std::logic_error("no such control: " + std::string(name));
        return *found;
    }

protected:
    void add(const std::string& name, std::unique_ptr<Control> control) { controls_[name] = std::move(control); }

private:
    std::map<std::string, std::unique_ptr<Control>, std::less<>> controls_;
};

// Makes windows from layouts; events go to `events`, which outlives the window.
class Toolkit {
public:
    virtual ~Toolkit() = default;
    virtual std::unique_ptr<Window> createWindow(const FormLayout& layout, EventSink& events) = 0;
};

}  // namespace korvalen::forms
