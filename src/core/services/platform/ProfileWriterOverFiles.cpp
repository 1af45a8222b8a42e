#include "platform/ProfileWriterOverFiles.h"

#include <vector>

#include "platform/ProfileText.h"
#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen::platform {
namespace {

using profile::headerName;
using profile::trimWhite;

bool isKeyLine(std::string_view content, std::string_view key, NameCase keyCase) {
    const auto lineKey = profile::lineKey(content);
    return lineKey && profile::sameKey(*lineKey, key, keyCase);
}

}  // namespace

std::string ApplyProfileWrite(std::string_view text, std::string_view section, std::string_view key,
                              std::string_view value, NameCase keyCase) {
    const auto lines = profile::splitLines(text);
    const std::string entry = std::string(key) + "=" + std::string(value);
    // The write replaces the line that reads back with the same key as the line it writes.
    const std::string_view entryKey = *profile::lineKey(entry);

    // Find the section and, within it, the key line or the last line of the section.
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t sectionEnd = lines.size();  // one past the section's last line
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = headerName(lines[i].content);
        if (name) {
            if (sectionLine) {
                sectionEnd = i;
                break;
            }
            if (text::equalsIgnoreCase(*name, trimWhite(section))) sectionLine = i;
            continue;
        }
        if (sectionLine && !keyLine && isKeyLine(lines[i].content, entryKey, keyCase)) keyLine = i;
    }

    // Blank lines at the end of a section separate it from the next: new keys go before them.
    std::size_t insertAt = sectionEnd;
    if (sectionLine) {
        while (insertAt > *sectionLine + 1 && trimWhite(lines[insertAt - 1].content).empty()) --insertAt;
    }

    std::string out;
    out.reserve(text.size() + entry.size() + section.size() + 8);
    auto emit = [&out](std::string_view content, std::string_view end) {
        out.append(content);
        out.append(end.empty() ? std::string_view("\r\n") : end);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (sectionLine && !keyLine && i == insertAt) emit(entry, "\r\n");
        if (keyLine && i == *keyLine) {
            emit(entry, lines[i].end);
        } else {
            emit(lines[i].content, lines[i].end);
        }
    }
    if (sectionLine && !keyLine && insertAt == lines.size()) emit(entry, "\r\n");
    if (!sectionLine) {
        out.append("[").append(section).append("]\r\n");
        emit(entry, "\r\n");
    }
    return out;
}

int ProfileWriterOverFiles::WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                                       const std::string& value, const std::string& file) {
    try {
        // Another process's update between the read and the replacement would be lost.
        const auto lock = files_.lockForUpdate(file);
        const std::string current = profile::readWholeFile(files_, file);
        files_.replaceFile(file, ApplyProfileWrite(current, section, key, value, files_.nameCase()));
        return 1;
    } catch (const RuntimeError&) {
        return 0;
    }
}

}  // namespace korvalen::platform
