#pragma once

#include "platform/XmlParser.h"

namespace korvalen::platform::linux_env {

// pugixml: the encoding from the byte order mark or the first bytes (UTF-8, UTF-16 LE or BE); a
// document with a document type declaration is refused, so no entity is ever declared.
class PugiXmlParser final : public XmlParser {
public:
    std::optional<XmlElement> parse(std::string_view bytes, std::string* error) override;
};

}  // namespace korvalen::platform::linux_env
