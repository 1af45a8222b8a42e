/*
 * Supplies the link reader and the task-file reader to ListAutostartWith; the task reader captures
 * xml by reference and is used only during the call.
 */
#include "autostart/FullAutostart.h"

#include "autostart/AutostartListing.h"

namespace korvalen::autostart {

AutostartReport ListFullAutostart(Program& program, platform::XmlParser& xml) {
    return ListAutostartWith(program, {ReadShellLink, [&xml](std::string_view bytes, std::string* reason) {
                                           return ReadTaskFile(bytes, xml, reason);
                                       }});
}

}  // namespace korvalen::autostart
