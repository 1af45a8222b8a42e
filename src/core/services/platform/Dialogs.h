#pragma once

#include <string>

namespace korvalen::platform {

enum class MsgBoxButtons { Ok, YesNo };
enum class MsgBoxAnswer { Ok, Yes, No };

// Modal message boxes titled with the application's name, without an icon. Text is Windows-1252;
// a carriage return (13) breaks the line.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MsgBoxAnswer msgBox(const std::string& text, MsgBoxButtons buttons) = 0;
};

}  // namespace korvalen::platform
