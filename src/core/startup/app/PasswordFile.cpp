#include "app/PasswordFile.h"

#include <algorithm>
#include <cstdint>

#include "app/IniValue.h"
#include "app/Scrambler.h"
#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen::FuncMod {

using platform::OpenMode;
using platform::RuntimeError;

namespace {

constexpr std::string_view kSaltKey = "Salt=";
// A password file is three short lines: only its start is read, however large the file has grown.
constexpr std::size_t kPasswordReadLimit = std::size_t{64} * 1024;

std::string DrawFiller(Program& program) {
    std::string filler(8, ' ');
    for (char& c : filler) c = static_cast<char>(static_cast<int>(program.random.next() * 88.0f + 35.0f));
    return filler;
}

// The start of the file on the channel, at most kPasswordReadLimit bytes.
std::string ReadStart(FileChannels& channels, int channel) {
    std::string content(static_cast<std::size_t>(std::min<std::uint64_t>(channels.lof(channel), kPasswordReadLimit)),
                        '\0');
    content.resize(channels.read(channel, content.data(), content.size()));
    return content;
}

// The stored password starts after the first "Salt=", or at the fifth character when there is
// none, and loses the line end's two characters. A line end after "Salt=" ends the password there,
// so that whatever follows its line (padding, a further line) does not become part of it.
std::string PasswordFieldOf(std::string_view content) {
    const auto salt = content.find(kSaltKey);
    if (salt != std::string_view::npos) {
        const auto lineEnd = content.find("\r\n", salt + kSaltKey.size());
        if (lineEnd != std::string_view::npos) {
            return std::string(content.substr(salt + kSaltKey.size(), lineEnd - salt - kSaltKey.size()));
        }
    }
    const std::size_t start = std::min(content.size(), salt == std::string_view::npos ? 4 : salt + kSaltKey.size());
    const auto rest = content.substr(start);
    return rest.size() < 2 ? std::string() : std::string(rest.substr(0, rest.size() - 2));
}

// Whether the reader finds text to take as the password; a file of any size can hold one.
bool HoldsReadablePassword(std::string_view content) {
    const auto salt = content.find(kSaltKey);
    if (salt == std::string_view::npos) return content.size() >= 6;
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
    program.services.files.replaceFile(path, "[Korvalen]\r\nPassword=" + ScrambleText("ABC", filler) +
                                                 "\r\nSalt=" + ScrambleText("ABC", password) + "\r\n");
}

}  // namespace

std::string DefaultPassword(Program& program) {
    std::string configured = program.services.runtime.setting(DefaultPasswordSetting);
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
        readable = HoldsReadablePassword(ReadStart(channels, Channel::PasswordShort));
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
        content = ReadStart(channels, Channel::PasswordShort);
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
