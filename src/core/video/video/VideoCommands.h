#pragma once

#include <cstdint>
#include <string>

#include "platform/Media.h"

namespace korvalen {
struct Program;
}

// Playback of one video inside a window through the media-command interface. Every command
// addresses the alias "mpeg"; failures come back as results, never as exceptions.
namespace korvalen::FuncMod {

inline constexpr std::size_t kMciCommandLength = 255;
inline constexpr std::uint32_t kMciReplyLength = 255;
inline constexpr std::uint32_t kMciErrorLength = 128;
inline constexpr std::uint32_t kShortPathLength = 255;

// "Success" or the error text of the media interface.
std::string MciOpenVideo(platform::Media& media, std::int32_t parentWindow, const std::string& path,
                         const std::string& deviceType);
// Empty bounds mean "from frame 1" and "to the last frame". A non-empty bound that is not a number
// throws RuntimeError(kTypeMismatch) (kOverflow beyond 32 bits) before anything is sent.
std::string MciPlay(platform::Media& media, const std::string& firstFrame, const std::string& lastFrame);
std::string MciCloseVideo(platform::Media& media);
std::string MciStopVideo(platform::Media& media);
// The device's mode word, or "ERROR".
std::string MciStatusMode(platform::Media& media);
// The length in frames, or -1.
std::int32_t MciGetLength(platform::Media& media);

std::string MciOpenVideo(Program& program, std::int32_t parentWindow, const std::string& path,
                         const std::string& deviceType);
std::string MciPlay(Program& program, const std::string& firstFrame, const std::string& lastFrame);
std::string MciCloseVideo(Program& program);
std::string MciStopVideo(Program& program);
std::string MciStatusMode(Program& program);
std::int32_t MciGetLength(Program& program);

// Text to a signed 32-bit whole number the way the program's runtime converts it: blanks around,
// an optional sign, digits and an optional fraction (rounded half to even). Throws RuntimeError.
std::int32_t ToLong(const std::string& text);

}  // namespace korvalen::FuncMod
