#pragma once

#include <cstdint>
#include <string>

namespace korvalen::platform::mci {

// Error codes of the media-command interface, numbered as the classic media-control errors so
// that a caller comparing numbers sees familiar values. The texts are this program's own.
enum MciError : std::uint32_t {
    kMciOk = 0,
    kMciUnrecognizedKeyword = 259,
    kMciUnrecognizedCommand = 261,
    kMciHardware = 262,
    kMciInvalidDeviceName = 263,
    kMciParamOverflow = 268,
    kMciMissingStringArgument = 269,
    kMciBadInteger = 270,
    kMciMissingParameter = 273,
    kMciUnsupportedFunction = 274,
    kMciFileNotFound = 275,
    kMciDeviceNotReady = 276,
    kMciDriverFailed = 278,
    kMciOutOfRange = 282,
    kMciInvalidWindow = 283,
    kMciDeviceTypeRequired = 287,
    kMciDuplicateAlias = 289,
    kMciBadTimeFormat = 293,
    kMciNoClosingQuote = 294,
    kMciInvalidFile = 296,
    kMciFilenameRequired = 304,
    kMciDeviceNotInstalled = 306,
    kMciMissingCommandString = 267,
};

// The text for a code; empty for a code this interface never returns.
std::string mciErrorText(std::uint32_t code);

}  // namespace korvalen::platform::mci
