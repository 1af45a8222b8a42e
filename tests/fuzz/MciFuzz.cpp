// Runs arbitrary command strings (one a line) through the media-command interpreter over a fake
// device and a fake file check, and checks what every caller relies on: known result codes, replies
// that fit the space given, and every device opened on an existing path and closed exactly once.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mci/MciErrors.h"
#include "platform/mci/MciInterpreter.h"

using namespace korvalen::platform::mci;

namespace {

// A path "exists" unless it holds a character Windows never allows in a name.
bool fakeExists(const std::string& path) {
    return path.find_first_of(std::string_view("?*<>|\0", 6)) == std::string::npos;
}

struct Census {
    int alive = 0;  // devices created and not yet destroyed
    int open = 0;   // devices opened and not yet closed
};

// Replies with the path it was opened on, so that replies of every length reach the interpreter.
class FakeDevice : public MediaDevice {
public:
    explicit FakeDevice(Census& census) : census_(census) { ++census_.alive; }
    ~FakeDevice() override {
        if (opened_ && closes_ != 1) __builtin_trap();
        --census_.alive;
    }

    std::uint32_t open(const OpenRequest& request) override {
        if (opened_ || request.path.empty() || !fakeExists(request.path)) __builtin_trap();
        if (request.path.find("broken") != std::string::npos) return kMciInvalidFile;
        path_ = request.path;
        opened_ = true;
        ++census_.open;
        return kMciOk;
    }
    std::uint32_t play(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to) override {
        if (from && to && *from > *to) return kMciOutOfRange;
        mode_ = "playing";
        return kMciOk;
    }
    std::uint32_t stop() override { return mode_ = "stopped", kMciOk; }
    std::uint32_t pause() override { return mode_ = "paused", kMciOk; }
    std::uint32_t resume() override { return mode_ = "playing", kMciOk; }
    void close() override {
        if (!opened_ || ++closes_ > 1) __builtin_trap();
        --census_.open;
    }
    std::uint32_t setTimeFormat(TimeFormat) override { return kMciOk; }
    std::uint32_t status(StatusItem item, std::string& reply) override {
        reply = item == StatusItem::Mode ? mode_ : item == StatusItem::Length ? std::to_string(path_.size()) : path_;
        return kMciOk;
    }

private:
    Census& census_;
    std::string path_;
    std::string mode_ = "stopped";
    bool opened_ = false;
    int closes_ = 0;
};

// A reply buffer of exactly the length given, so that the sanitizer sees any write past it.
void send(MciInterpreter& mci, const std::string& command, std::uint32_t replyLength) {
    std::unique_ptr<char[]> reply(replyLength > 0 ? new char[replyLength] : nullptr);
    if (reply) std::memset(reply.get(), '#', replyLength);
    const std::uint32_t code = mci.mciSendStringA(command, reply.get(), replyLength, 0);
    if (mciErrorText(code).empty()) __builtin_trap();
    if (reply && !std::memchr(reply.get(), '\0', replyLength)) __builtin_trap();
    if (code != kMciOk && reply && reply[0] != '\0') __builtin_trap();

    // The error text is cut to fit, and always ends inside the buffer.
    const std::uint32_t textLength = replyLength % 130;
    std::unique_ptr<char[]> text(textLength > 0 ? new char[textLength] : nullptr);
    const bool known = mci.mciGetErrorStringA(code, text.get(), textLength);
    if (known != (textLength > 0)) __builtin_trap();
    if (text && !std::memchr(text.get(), '\0', textLength)) __builtin_trap();
}

// A query asked again with exactly the space its reply needs, and with one character less: the
// reply ends inside the space or the call fails and leaves it empty.
void checkReplySpace(MciInterpreter& mci, const std::string& command) {
    char ample[256];
    if (mci.mciSendStringA(command, ample, sizeof ample - 1, 0) != kMciOk || ample[0] == '\0') return;
    const std::string reply(ample);
    for (std::size_t length : {reply.size(), reply.size() + 1}) {
        std::unique_ptr<char[]> exact(new char[length]);
        const std::uint32_t code = mci.mciSendStringA(command, exact.get(), static_cast<std::uint32_t>(length), 0);
        const bool fits = length > reply.size();
        if (fits != (code == kMciOk)) __builtin_trap();
        if (fits ? std::string(exact.get()) != reply : exact[0] != '\0' || code != kMciParamOverflow) __builtin_trap();
    }
}

void shortPath(MciInterpreter& mci, const std::string& path, std::uint32_t length) {
    std::unique_ptr<char[]> buffer(length > 0 ? new char[length] : nullptr);
    const std::uint32_t n = mci.GetShortPathNameA(path, buffer.get(), length);
    const bool exists = !path.empty() && fakeExists(path);
    if (!exists && n != 0) __builtin_trap();
    if (exists && n != (path.size() < length ? path.size() : path.size() + 1)) __builtin_trap();
    if (exists && n == path.size() && (std::memcmp(buffer.get(), path.c_str(), n + 1) != 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Census census;
    {
        DeviceRegistry devices;
        devices.add("MPEGVideo", [&census] { return std::make_unique<FakeDevice>(census); });
        MciInterpreter mci(devices, fakeExists);
        std::size_t start = 0;
        for (int commands = 0; start <= input.size() && commands < 64; ++commands) {
            const std::size_t end = std::min(input.find('\n', start), input.size());
            const std::string command(input.substr(start, end - start));
            start = end + 1;
            // The command's length picks the reply space: none, too small for most replies, or ample.
            const std::uint32_t lengths[] = {0, 1, 4, 255};
            send(mci, command, lengths[command.size() % 4]);
            if (census.alive != census.open) __builtin_trap();  // only opened devices are kept
            // Queries change nothing, so they can be asked again.
            if (command.size() >= 6 && (command[0] | 0x20) == 's' && (command[1] | 0x20) == 't')
                checkReplySpace(mci, command);
            if (command.size() % 7 == 0) shortPath(mci, command, lengths[command.size() % 4]);
        }
        send(mci, "close all", 0);
        if (census.open != 0) __builtin_trap();
    }
    if (census.alive != 0) __builtin_trap();
    return 0;
}
