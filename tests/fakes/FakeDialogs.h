#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace korvalen::fakes {

// Records every message box and answers from a script (Ok, or Yes for Yes/No boxes, when the
// script is empty).
class FakeDialogs : public platform::Dialogs {
public:
    struct Shown {
        std::string text;
        platform::MsgBoxButtons buttons;
    };
    std::vector<Shown> shown;
    std::deque<platform::MsgBoxAnswer> answers;
    std::function<void(const std::string&)> whileShowing;

    platform::MsgBoxAnswer msgBox(const std::string& text, platform::MsgBoxButtons buttons) override {
        shown.push_back({text, buttons});
        if (whileShowing) whileShowing(text);
        if (!answers.empty()) {
            auto a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == platform::MsgBoxButtons::Ok ? platform::MsgBoxAnswer::Ok : platform::MsgBoxAnswer::Yes;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& s : shown) t.push_back(s.text);
        return t;
    }
};

}  // namespace korvalen::fakes
