#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvalen::platform::wayland {

// A compositor that speaks KDE Plasma's window-management protocol and nothing else, on a socket
// of its own and a thread of its own. Its windows are what the test maps; it records what clients
// ask of them. Every call runs on the compositor's thread and has been done, and sent, when it
// returns.
class FakePlasmaCompositor {
public:
    // The protocol version it offers.
    explicit FakePlasmaCompositor(std::uint32_t version);
    ~FakePlasmaCompositor();
    FakePlasmaCompositor(const FakePlasmaCompositor&) = delete;
    FakePlasmaCompositor& operator=(const FakePlasmaCompositor&) = delete;

    // The socket's full path, for a client to connect to.
    std::string socket() const;

    struct Window {
        std::string title;
        std::string appId;
        std::uint32_t pid = 0;
        std::uint32_t state = 0;  // the protocol's state flags
        bool closesWhenAsked = true;
    };
    // Maps a window on top of the others; its number.
    std::uint32_t map(const Window& window);
    void unmap(std::uint32_t id);
    void raise(std::uint32_t id);

    struct Asked {
        int closes = 0;
        std::uint32_t stateFlags = 0;  // of the last set_state
        std::uint32_t state = 0;
        int setStates = 0;
    };
    Asked asked(std::uint32_t id);

private:
    struct Server;
    void run(const std::function<void(Server&)>& job);
    std::unique_ptr<Server> server_;
};

}  // namespace korvalen::platform::wayland
