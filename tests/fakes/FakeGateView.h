/*
 * Records each caption and each change to the enter control, in order.
 */
#pragma once

#include <string>
#include <vector>

#include "app/GateView.h"

namespace korvalen::fakes {

// Records what start-up shows on the gate.
struct FakeGateView : GateView {
    std::vector<std::string> captions;
    // Keeps only the latest state, which starts enabled; enterStates has the full history.
    bool enterEnabled = true;
    std::vector<bool> enterStates;

    void setCaption(const std::string& caption) override { captions.push_back(caption); }
    void setEnterEnabled(bool enabled) override {
        enterEnabled = enabled;
        enterStates.push_back(enabled);
    }
};

}  // namespace korvalen::fakes
