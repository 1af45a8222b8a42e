#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvalen::platform {

// An XML element as a small tree. Names are local names (no namespace prefix); text and values
// are Windows-1252, "?" for what the code page cannot hold.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // the element's own character data, concatenated
    std::vector<XmlElement> children;
};

// A well-kept XML parser behind the interface the program needs: a whole document (any encoding
// its declaration or byte order mark names: UTF-8, UTF-16) into a tree. Never resolves external
// entities or fetches anything. nullopt and one line in `error` for a document that is not
// well-formed.
// How deep elements may nest. A deeper document is refused as not well-formed, so a hostile file
// cannot exhaust the stack of what walks the tree (or of the tree's own destructor).
inline constexpr std::size_t kXmlNestingLimit = 256;

class XmlParser {
public:
    virtual ~XmlParser() = default;
    virtual std::optional<XmlElement> parse(std::string_view bytes, std::string* error) = 0;
};

}  // namespace korvalen::platform
