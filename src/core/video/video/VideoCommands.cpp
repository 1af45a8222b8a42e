#include "video/VideoCommands.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "app/Program.h"
#include "platform/RuntimeError.h"

namespace korvalen::FuncMod {
namespace {

constexpr const char* kAlias = "mpeg";

// The command travels in a fixed 255-character buffer: longer text is cut. The blank padding that
// fills the rest carries no meaning, so it is not sent.
std::string fitCommandBuffer(std::string command) {
    if (command.size() > kMciCommandLength) command.resize(kMciCommandLength);
    while (!command.empty() && command.back() == ' ') command.pop_back();
    return command;
}

std::string textBeforeNul(const char* buffer, std::size_t length) {
    return std::string(buffer, strnlen(buffer, length));
}

std::string resultText(platform::Media& media, std::uint32_t code) {
    if (code == 0) return "Success";
    std::vector<char> text(kMciErrorLength, '\0');
    media.mciGetErrorStringA(code, text.data(), kMciErrorLength);
    text.back() = '\0';
    return textBeforeNul(text.data(), text.size());
}

std::uint32_t sendNoReply(platform::Media& media, const std::string& command) {
    return media.mciSendStringA(command, nullptr, 0, 0);
}

std::uint32_t sendWithReply(platform::Media& media, const std::string& command, std::vector<char>& reply) {
    reply.assign(kMciReplyLength + 1, '\0');
    return media.mciSendStringA(command, reply.data(), kMciReplyLength, 0);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int32_t ToLong(const std::string& text) {
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skipBlanks();
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;
    std::string fraction;
    while (i < text.size() && isDigit(text[i])) digits += text[i++];
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) fraction += text[i++];
    }
    skipBlanks();
    if ((digits.empty() && fraction.empty()) || i != text.size())
        throw platform::RuntimeError(platform::kTypeMismatch, "Type mismatch");

    long double value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    long double scale = 1;
    for (char c : fraction) {
        scale /= 10;
        value += (c - '0') * scale;
    }
    if (negative) value = -value;
    const long double rounded = std::nearbyint(value);  // default rounding: half to even
    if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max())
        throw platform::RuntimeError(platform::kOverflow, "Overflow");
    return static_cast<std::int32_t>(rounded);
}

std::string MciOpenVideo(platform::Media& media, std::int32_t parentWindow, const std::string& path,
                         const std::string& deviceType) {
    std::vector<char> buffer(kShortPathLength + 1, '\0');
    const std::uint32_t n = media.GetShortPathNameA(path, buffer.data(), kShortPathLength);
    // A result that does not fit the buffer is the size it would need, not a path.
    std::string shortPath = n < kShortPathLength ? textBeforeNul(buffer.data(), n) : std::string();
    // The path is quoted so that blanks or media keywords in it cannot change the command; a path
    // that could close the quotes itself is not sent at all.
    if (shortPath.find('"') != std::string::npos) shortPath.clear();
    const std::string command = "open \"" + shortPath + "\" type " + deviceType + " Alias " + kAlias + " parent " +
                                std::to_string(parentWindow) + " Style 1073741824";
    return resultText(media, sendNoReply(media, fitCommandBuffer(command)));
}

std::string MciPlay(platform::Media& media, const std::string& firstFrame, const std::string& lastFrame) {
    // Bounds are converted before anything is sent, so a bad bound leaves the device untouched.
    const bool hasFirst = !firstFrame.empty();
    const bool hasLast = !lastFrame.empty();
    const std::int32_t first = hasFirst ? ToLong(firstFrame) : 1;
    std::int32_t last = hasLast ? ToLong(lastFrame) : 0;
    if (!hasLast) last = MciGetLength(media);
    const std::string command =
        std::string("play ") + kAlias + " from " + std::to_string(first) + " to " + std::to_string(last);
    return resultText(media, sendNoReply(media, fitCommandBuffer(command)));
}

std::string MciCloseVideo(platform::Media& media) {
    return resultText(media, sendNoReply(media, std::string("Close ") + kAlias));
}

std::string MciStopVideo(platform::Media& media) {
    return resultText(media, sendNoReply(media, std::string("Stop ") + kAlias));
}

std::string MciStatusMode(platform::Media& media) {
    std::vector<char> reply;
    if (sendWithReply(media, std::string("status ") + kAlias + " mode", reply) != 0) return "ERROR";
    return textBeforeNul(reply.data(), kMciReplyLength);
}

std::int32_t MciGetLength(platform::Media& media) {
    std::vector<char> reply;
    sendWithReply(media, std::string("set ") + kAlias + " time format frames", reply);
    if (sendWithReply(media, std::string("status ") + kAlias + " length", reply) != 0) return -1;
    // The number at the start of the reply, as the runtime's Val reads it.
    const std::string text = textBeforeNul(reply.data(), kMciReplyLength);
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = i;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
    while (end < text.size() && isDigit(text[end])) ++end;
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && isDigit(text[end])) ++end;
    }
    try {
        return ToLong(text.substr(i, end - i));
    } catch (const platform::RuntimeError& error) {
        // No number reads as 0; a length beyond 32 bits cannot be played by frame numbers.
        return error.number() == platform::kOverflow ? -1 : 0;
    }
}

std::string MciOpenVideo(Program& program, std::int32_t parentWindow, const std::string& path,
                         const std::string& deviceType) {
    return MciOpenVideo(program.services.media, parentWindow, path, deviceType);
}
std::string MciPlay(Program& program, const std::string& firstFrame, const std::string& lastFrame) {
    return MciPlay(program.services.media, firstFrame, lastFrame);
}
std::string MciCloseVideo(Program& program) { return MciCloseVideo(program.services.media); }
std::string MciStopVideo(Program& program) { return MciStopVideo(program.services.media); }
std::string MciStatusMode(Program& program) { return MciStatusMode(program.services.media); }
std::int32_t MciGetLength(Program& program) { return MciGetLength(program.services.media); }

}  // namespace korvalen::FuncMod
