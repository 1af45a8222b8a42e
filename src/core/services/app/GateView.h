#pragma once

#include <string>

namespace korvalen {

// What start-up needs of the password gate while the gate is not yet shown.
class GateView {
public:
    virtual ~GateView() = default;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setEnterEnabled(bool enabled) = 0;
};

}  // namespace korvalen
