#pragma once

#include "platform/XmlParser.h"

namespace korvalen::platform::win32 {

// The system's XmlLite (xmllite.dll, loaded when first needed: the toolchain has no import library
// for it) over a memory stream; document type declarations prohibited, so no entity is declared.
class XmlLiteParser final : public XmlParser {
public:
    XmlLiteParser() = default;
    XmlLiteParser(const XmlLiteParser&) = delete;
    XmlLiteParser& operator=(const XmlLiteParser&) = delete;
    ~XmlLiteParser() override;

    std::optional<XmlElement> parse(std::string_view bytes, std::string* error) override;

private:
    void* module_ = nullptr;  // HMODULE of xmllite.dll
    void* create_ = nullptr;  // its CreateXmlReader
};

}  // namespace korvalen::platform::win32
