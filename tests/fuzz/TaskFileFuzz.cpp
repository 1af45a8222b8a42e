// Feeds arbitrary bytes to the task file reader over pugixml. It promises to finish without
// exhausting the stack however deep the elements nest, and to say why whenever it gives nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "autostart/TaskFile.h"
#include "platform/linux/PugiXmlParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korvalen::platform::linux_env::PugiXmlParser xml;
    std::string reason;
    const auto task =
        korvalen::autostart::ReadTaskFile(std::string_view(reinterpret_cast<const char*>(data), size), xml, &reason);
    if (!task && reason.empty()) __builtin_trap();
    return 0;
}
