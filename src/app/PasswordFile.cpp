#include "app/PasswordFile.h"

#include <algorithm>

#include "app/IniValue.h"
#include "app/Scrambler.h"
#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen::FuncMod {

using platform::OpenMode;
using platform::RuntimeError;

namespace {

constexpr std::string_view kSaltKey = "Salt=";
// A password file is three short lines; anything far larger is not one of ours.
constexpr std::uint64_t kMaxPasswordFileSize = 64 * 1024;

std::string DrawFiller(Program& program) {
    std::string filler(8, ' ');
    for (char& c : filler) c = static_cast<char>(static_cast<int>(program.random.next() * 88.0f + 35.0f));
    return filler;
}

// The stored password starts after the first "Salt=", or at the fifth character when there is
// none, and loses the line end's two characters.
std::string PasswordFieldOf(std::string_view content) {
    const auto salt = content.find(kSaltKey);
    const std::size_t start = std::min(content.size(), salt == std::string_view::npos ? 4 : salt + kSaltKey.size());
    const auto rest = content.substr(start);
    return rest.size() < 2 ? std::string() : std::string(rest.substr(0, rest.size() - 2));
}

bool HoldsReadablePassword(Program& program) {
    auto& channels = program.channels;
    const auto length = channels.lof(Channel::PasswordShort);
    if (length > kMaxPasswordFileSize) return false;
    const std::string content = channels.readToEnd(Channel::PasswordShort);
    const auto salt = content.find(kSaltKey);
    if (salt == std::string::npos) return content.size() >= 6;
    return content.size() - (salt + kSaltKey.size()) >= 2;
}

void RunFirstRunSetUp(Program& program) {
    auto& channels = program.channels;
    const std::string& path = program.state.PasswordFile;
    // The empty file comes first, so a run stopped during the message still leaves one behind.
    channels.open(Channel::PasswordShort, path, OpenMode::Append);
    channels.close(Channel::PasswordShort);
    // Private before anything is in it; replacing the file keeps that.
    program.services.files.makePrivate(path);

    const std::string password = DefaultPassword(program);
    program.services.dialogs.msgBox("This is your first time using Korvalen.  The password is: \r" + password,
                                    platform::MsgBoxButtons::Ok);
    const std::string filler = DrawFiller(program);
    program.services.files.replaceFile(path, "[Korvalen]\r\nPassword=" + ScrambleText("ABC", filler) + "\r\nSalt=" +
                                                 ScrambleText("ABC", password) + "\r\n");
}

}  // namespace

std::string DefaultPassword(Program& program) {
    const std::string configured = program.services.runtime.setting(DefaultPasswordSetting);
    if (!configured.empty() && IsStorablePassword(configured)) return configured;
    return BuiltInDefaultPassword;
}

void OpenPasswordFile(Program& program) {
    auto& channels = program.channels;
    const std::string& path = program.state.PasswordFile;
    channels.close(Channel::PasswordHold);

    bool readable = false;
    try {
        channels.open(Channel::PasswordShort, path, OpenMode::Input);
        readable = HoldsReadablePassword(program);
    } catch (const RuntimeError&) {
        readable = false;
    }
    channels.close(Channel::PasswordShort);

    if (!readable) {
        RunFirstRunSetUp(program);
    } else {
        // The scrambled password reads back with little effort: other users must not read it.
        program.services.files.makePrivate(path);
    }
    channels.open(Channel::PasswordHold, path, OpenMode::Input);
}

std::string ReadPasswordFile(Program& program) {
    auto& channels = program.channels;
    channels.close(Channel::PasswordHold);
    channels.open(Channel::PasswordShort, program.state.PasswordFile, OpenMode::BinaryRead);
    std::string content;
    try {
        const auto length = std::min(channels.lof(Channel::PasswordShort), kMaxPasswordFileSize);
        content.resize(static_cast<std::size_t>(length));
        content.resize(channels.read(Channel::PasswordShort, content.data(), content.size()));
        program.doEvents();
    } catch (...) {
        channels.close(Channel::PasswordShort);
        throw;
    }
    channels.close(Channel::PasswordShort);
    return PasswordFieldOf(content);
}

std::string PasswordCommand(Program& program, std::string_view command) {
    std::string password;
    program.channels.close(Channel::PasswordHold);
    if (text::toUpper(command) == "CHECKPW") password = ScrambleText("CBA", ReadPasswordFile(program));
    program.channels.open(Channel::PasswordHold, program.state.PasswordFile, OpenMode::Input);
    return password;
}

std::string GetStoredPassword(Program& program) {
    OpenPasswordFile(program);
    return text::trimBlanks(PasswordCommand(program, "checkPW"));
}

bool SaveNewPassword(Program& program, std::string_view newPassword) {
    const std::string& path = program.state.PasswordFile;
    program.channels.close(Channel::PasswordHold);
    const std::string filler = DrawFiller(program);
    // The filler takes no part in any check: whether the new password is in force depends on the
    // password line alone.
    WriteIniValue(program, path, "Password", ScrambleText("ABC", filler), "Korvalen");
    const bool passwordWritten =
        WriteIniValue(program, path, "Salt", ScrambleText("ABC", newPassword), "Korvalen") != 0;
    program.channels.open(Channel::PasswordHold, path, OpenMode::Input);
    return passwordWritten;
}

}  // namespace korvalen::FuncMod
