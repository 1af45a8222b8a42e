/*
 * Maps each MciError code to a fixed message of this program's own; any other number gives an
 * empty string, which mciGetErrorStringA reports by returning false. kMciOk has a message too, so
 * asking for the text of a success code still yields text and a true result.
 */
#include "platform/mci/MciErrors.h"

namespace korvalen::platform::mci {

std::string mciErrorText(std::uint32_t code) {
    // code is a plain number rather than an MciError, so values outside the enumeration reach the
    // default case without a cast.
    switch (code) {
        // Success has its own text, so code 0 is not treated as unknown.
        case kMciOk: return "The media command was carried out.";
        case kMciUnrecognizedKeyword: return "The media command holds a keyword that is not known.";
        case kMciUnrecognizedCommand: return "The media command is not known.";
        case kMciHardware: return "The media device has a hardware problem.";
        case kMciInvalidDeviceName: return "No media device is open under the given name.";
        case kMciParamOverflow: return "The reply of the media command does not fit the space given for it.";
        case kMciMissingStringArgument: return "The media command lacks a text value.";
        case kMciBadInteger: return "A number in the media command is not a valid whole number.";
        case kMciMissingParameter: return "The media command lacks a required value.";
        case kMciUnsupportedFunction: return "The media device does not support this command.";
        case kMciFileNotFound: return "The media file could not be found.";
        case kMciDeviceNotReady: return "The media device is not ready.";
        case kMciDriverFailed: return "The media device failed to carry out the command.";
        case kMciOutOfRange: return "A value in the media command is out of range.";
        case kMciInvalidWindow: return "The window given for the media device does not exist.";
        case kMciDeviceTypeRequired: return "The media command must name a device type.";
        case kMciDuplicateAlias: return "The alias is already used by an open media device.";
        case kMciBadTimeFormat: return "The media device does not support this time format.";
        case kMciNoClosingQuote: return "A quoted value in the media command has no closing quote.";
        case kMciInvalidFile: return "The media file cannot be read or is not in a format the device plays.";
        case kMciFilenameRequired: return "The media command must name a file.";
        case kMciDeviceNotInstalled: return "The media device type is not installed on this system.";
        case kMciMissingCommandString: return "The media command is empty.";
        // Empty rather than a generic message, so a caller can tell an unknown code from a known
        // one.
        default: return {};
    }
}

}  // namespace korvalen::platform::mci
