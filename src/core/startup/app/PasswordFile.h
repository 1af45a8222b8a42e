#pragma once

#include <string>
#include <string_view>

#include "app/Program.h"

namespace korvalen::FuncMod {

// The password written at first run, unless the setting KORVALEN_DEFAULT_PASSWORD names another.
constexpr const char* DefaultPasswordSetting = "KORVALEN_DEFAULT_PASSWORD";
constexpr const char* BuiltInDefaultPassword = "tamarack";
std::string DefaultPassword(Program& program);

// Makes sure the password file exists and holds a readable password, running the first-run set-up
// (message, default password) when it does not; leaves channel 9 holding the file open.
// Throws RuntimeError when the file cannot be created.
void OpenPasswordFile(Program& program);

// The scrambled password as stored after "Salt=", without its line end.
std::string ReadPasswordFile(Program& program);

// "CHECKPW" (any letter case) returns the stored password, unscrambled.
std::string PasswordCommand(Program& program, std::string_view command);

// The stored password, unscrambled, without blanks at either end.
std::string GetStoredPassword(Program& program);

// Rewrites the filler and the password lines with a fresh filler and `newPassword`. Returns false
// when the password line could not be written (the old password then still applies).
bool SaveNewPassword(Program& program, std::string_view newPassword);

}  // namespace korvalen::FuncMod
