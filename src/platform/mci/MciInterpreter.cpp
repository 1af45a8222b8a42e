/*
 * Runs textual media commands against devices built by registered factories. mciSendStringA splits
 * a command into words, sends "open" to open(), which builds a device, checks its file and stores
 * it under its upper-cased alias, and every other verb to execute(), which finds the alias and
 * calls the device. Replies reach the caller's buffer only when they fit. open_ owns the devices;
 * closeAll and the destructor close each before dropping it.
 */
#include "platform/mci/MciInterpreter.h"

#include <cstring>
#include <limits>
#include <optional>

#include "platform/RuntimeError.h"
#include "platform/mci/MciErrors.h"
#include "text/Text.h"

namespace korvalen::platform::mci {

void DeviceRegistry::add(const std::string& typeName, Factory factory) {
    // A second factory for the same name, in any case, replaces the first.
    factories_[text::toUpper(typeName)] = std::move(factory);
}

std::unique_ptr<MediaDevice> DeviceRegistry::create(const std::string& typeName) const {
    auto it = factories_.find(text::toUpper(typeName));
    // Each call runs the factory again, so every open gets a device of its own; an unknown type
    // gives nullptr.
    return it == factories_.end() ? nullptr : it->second();
}

namespace {

using Word = MciInterpreter::Word;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits at blanks; a double quote at the start of a word runs to the next double quote.
std::optional<std::vector<Word>> split(const std::string& command) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (true) {
        while (i < command.size() && isBlank(command[i])) ++i;
        if (i >= command.size()) return words;
        // Only a quote opening a word starts quoting; a quote inside an unquoted word stays in its
        // text, and "" gives an empty quoted word.
        if (command[i] == '"') {
            const std::size_t close = command.find('"', i + 1);
            if (close == std::string::npos) return std::nullopt;
            words.push_back({command.substr(i + 1, close - i - 1), true});
            i = close + 1;
        } else {
            const std::size_t start = i;
            while (i < command.size() && !isBlank(command[i])) ++i;
            words.push_back({command.substr(start, i - start), false});
        }
    }
}

bool is(const Word& w, const char* keyword) { return !w.quoted && text::equalsIgnoreCase(w.text, keyword); }

// A whole number within [min, max]; decimal digits with an optional leading minus.
std::optional<std::int64_t> parseNumber(const std::string& s, std::int64_t min, std::int64_t max) {
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    // At most 12 digits keeps value * 10 far inside int64; an empty string or a lone minus fails
    // here, a plus sign or any other non-digit in the loop.
    if (i >= s.size() || s.size() - i > 12) return std::nullopt;
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    if (negative) value = -value;
    if (value < min || value > max) return std::nullopt;
    return value;
}

constexpr std::int64_t kUint32Max = std::numeric_limits<std::uint32_t>::max();

}  // namespace

MciInterpreter::MciInterpreter(const DeviceRegistry& devices, PathExists pathExists)
    : devices_(devices), pathExists_(std::move(pathExists)) {}

MciInterpreter::~MciInterpreter() { closeAll(); }

void MciInterpreter::closeAll() {
    for (auto& [alias, device] : open_) device->close();
    open_.clear();
}

std::uint32_t MciInterpreter::mciSendStringA(const std::string& command, char* returnString, std::uint32_t returnLength,
                                             HWND) {
    // The reply buffer is emptied before anything can fail, so every error leaves an empty string.
    if (returnString && returnLength > 0) returnString[0] = '\0';
    auto words = split(command);
    if (!words) return kMciNoClosingQuote;
    if (words->empty()) return kMciMissingCommandString;

    std::string reply;
    const std::uint32_t code = is(words->front(), "open") ? open(*words) : execute(*words, reply);
    if (code != kMciOk || reply.empty()) return code;
    // The reply needs room for its terminator: "stopped" takes a returnLength of at least 8; with
    // no buffer at all any reply is an overflow.
    if (returnString == nullptr || reply.size() + 1 > returnLength) return kMciParamOverflow;
    std::memcpy(returnString, reply.c_str(), reply.size() + 1);
    return kMciOk;
}

std::uint32_t MciInterpreter::open(const std::vector<Word>& w) {
    auto word = [&](std::size_t i) { return w[i].text; };
    auto keyword = [&](std::size_t i, const char* k) { return is(w[i], k); };

    // w[1] is always the file; when it is one of the option keywords the file is missing.
    if (w.size() < 2) return kMciFilenameRequired;
    for (const char* k : {"type", "alias", "parent", "style"})
        if (keyword(1, k)) return kMciFilenameRequired;
    OpenRequest request;
    request.path = word(1);
    std::string type;
    std::string alias = request.path;
    // Options come in keyword-value pairs from the third word; a repeated keyword keeps its last
    // value.
    for (std::size_t i = 2; i < w.size(); i += 2) {
        const bool known = keyword(i, "type") || keyword(i, "alias") || keyword(i, "parent") || keyword(i, "style");
        if (!known) return kMciUnrecognizedKeyword;
        if (i + 1 >= w.size()) return kMciMissingParameter;
        const std::string value = word(i + 1);
        if (keyword(i, "type")) {
            type = value;
        } else if (keyword(i, "alias")) {
            alias = value;
        } else if (keyword(i, "parent")) {
            // Window handles travel as signed 32-bit numbers as often as unsigned ones.
            auto n = parseNumber(value, std::numeric_limits<std::int32_t>::min(), kUint32Max);
            if (!n) return kMciBadInteger;
            request.parent = static_cast<HWND>(static_cast<std::uint32_t>(*n));
        } else {
            auto n = parseNumber(value, std::numeric_limits<std::int32_t>::min(), kUint32Max);
            if (!n) return kMciBadInteger;
            request.style = static_cast<std::uint32_t>(*n);
        }
    }
    if (type.empty()) return kMciDeviceTypeRequired;
    if (alias.empty()) return kMciMissingParameter;
    // Aliases are upper-cased, so "Song" and "SONG" name the same device.
    if (open_.contains(text::toUpper(alias))) return kMciDuplicateAlias;
    auto device = devices_.create(type);
    if (!device) return kMciDeviceNotInstalled;
    // The path is checked only once the type is known to exist; a failure here or in device->open
    // drops the new device, so nothing is stored.
    if (request.path.empty() || !pathExists_(request.path)) return kMciFileNotFound;
    const std::uint32_t code = device->open(request);
    if (code != kMciOk) return code;
    open_[text::toUpper(alias)] = std::move(device);
    return kMciOk;
}

std::uint32_t MciInterpreter::execute(const std::vector<Word>& words, std::string& reply) {
    const std::string verb = words[0].quoted ? std::string() : text::toUpper(words[0].text);
    static const char* const kVerbs[] = {"PLAY", "STOP", "PAUSE", "RESUME", "CLOSE", "STATUS", "SET"};
    bool known = false;
    for (const char* v : kVerbs) known = known || verb == v;
    if (!known) return kMciUnrecognizedCommand;
    if (words.size() < 2) return kMciInvalidDeviceName;

    // Only an unquoted "all" closes every device, and only with nothing after it.
    if (verb == "CLOSE" && is(words[1], "all")) {
        if (words.size() > 2) return kMciUnrecognizedKeyword;
        closeAll();
        return kMciOk;
    }
    auto it = open_.find(text::toUpper(words[1].text));
    if (it == open_.end()) return kMciInvalidDeviceName;
    MediaDevice& device = *it->second;
    const std::size_t rest = words.size() - 2;
    // Everything after the alias is a keyword or a number; quoting makes neither.
    auto arg = [&](std::size_t i) {
        // A quoted argument becomes a lone quote, which matches no keyword.
        return words[2 + i].quoted ? std::string("\"") : text::toUpper(words[2 + i].text);
    };

    if (verb == "PLAY") {
        std::optional<std::uint32_t> from;
        std::optional<std::uint32_t> to;
        for (std::size_t i = 0; i < rest; i += 2) {
            const std::string k = arg(i);
            if (k != "FROM" && k != "TO") return kMciUnrecognizedKeyword;
            if (i + 1 >= rest) return kMciMissingParameter;
            // The number is read from the word's raw text, quoted or not; "from -1" is out of
            // range while "from x" is a bad integer.
            auto n = parseNumber(words[2 + i + 1].text, std::numeric_limits<std::int64_t>::min(), kUint32Max);
            if (!n) return kMciBadInteger;
            if (*n < 0) return kMciOutOfRange;
            (k == "FROM" ? from : to) = static_cast<std::uint32_t>(*n);
        }
        return device.play(from, to);
    }
    if (verb == "STATUS") {
        // Exactly one item: none is a missing parameter, more is an unknown keyword.
        if (rest != 1) return rest == 0 ? kMciMissingParameter : kMciUnrecognizedKeyword;
        const std::string item = arg(0);
        if (item == "MODE") return device.status(StatusItem::Mode, reply);
        if (item == "LENGTH") return device.status(StatusItem::Length, reply);
        if (item == "POSITION") return device.status(StatusItem::Position, reply);
        return kMciUnrecognizedKeyword;
    }
    if (verb == "SET") {
        if (rest < 2 || arg(0) != "TIME" || arg(1) != "FORMAT")
            return rest == 0 ? kMciMissingParameter : kMciUnrecognizedKeyword;
        // "set song time format" stops here with rest 2, a missing parameter; a fourth word is an
        // unknown keyword.
        if (rest != 3) return rest == 2 ? kMciMissingParameter : kMciUnrecognizedKeyword;
        const std::string format = arg(2);
        if (format == "FRAMES") return device.setTimeFormat(TimeFormat::Frames);
        if (format == "MILLISECONDS" || format == "MS") return device.setTimeFormat(TimeFormat::Milliseconds);
        return kMciBadTimeFormat;
    }
    // STOP, PAUSE, RESUME and a single CLOSE take nothing after the alias.
    if (rest != 0) return kMciUnrecognizedKeyword;
    if (verb == "STOP") return device.stop();
    if (verb == "PAUSE") return device.pause();
    if (verb == "RESUME") return device.resume();
    // CLOSE
    device.close();
    // Erased only after close, since device refers to the object this entry owns.
    open_.erase(it);
    return kMciOk;
}

bool MciInterpreter::mciGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t length) {
    if (buffer == nullptr || length == 0) return false;
    const std::string message = mciErrorText(error);
    // Truncated to fit with its terminator: a length of 10 takes at most 9 characters.
    const std::size_t n = std::min<std::size_t>(message.size(), length - 1);
    std::memcpy(buffer, message.data(), n);
    buffer[n] = '\0';
    return !message.empty();
}

std::uint32_t MciInterpreter::GetShortPathNameA(const std::string& longPath, char* shortPath,
                                                std::uint32_t bufferLength) {
    // The long path stands as its own short form; a path that does not exist gives 0 and an empty
    // buffer.
    if (longPath.empty() || !pathExists_(longPath)) {
        if (shortPath && bufferLength > 0) shortPath[0] = '\0';
        return 0;
    }
    if (shortPath == nullptr || longPath.size() + 1 > bufferLength)
        return static_cast<std::uint32_t>(longPath.size() + 1);
    std::memcpy(shortPath, longPath.c_str(), longPath.size() + 1);
    return static_cast<std::uint32_t>(longPath.size());
}

MciInterpreter::PathExists MciInterpreter::existsIn(FileSystem& files) {
    // files is captured by reference, so it must outlive the returned function.
    return [&files](const std::string& path) {
        try {
            // A file answers fileLength; a path that throws RuntimeError may still be a folder
            // that listFolder finds.
            files.fileLength(path);
            return true;
        } catch (const RuntimeError&) {
        }
        return files.listFolder(path).has_value();
    };
}

}  // namespace korvalen::platform::mci
