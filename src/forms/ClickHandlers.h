#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace korvalen::forms {

// A form's handler of one control's click, by the control's name. One table a form serves both
// the dispatch and the names the form uses, so that a name its layout lacks is found by a test
// instead of dropping the control's clicks.
template <typename Form>
struct ClickHandler {
    std::string_view control;
    void (Form::*handler)();
};

template <typename Form, std::size_t N>
void dispatchClick(const std::array<ClickHandler<Form>, N>& handlers, Form& form, std::string_view control) {
    for (const auto& entry : handlers) {
        if (entry.control == control) (form.*entry.handler)();
    }
}

template <typename Form, std::size_t N>
void addControlNames(const std::array<ClickHandler<Form>, N>& handlers, std::vector<std::string_view>& names) {
    for (const auto& entry : handlers) names.push_back(entry.control);
}

}  // namespace korvalen::forms
