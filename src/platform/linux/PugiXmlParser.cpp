/*
 * Parses a byte buffer with pugixml into an XmlElement tree, converting every name, attribute
 * value and text from UTF-8 to Windows-1252. parse loads the buffer as a fragment and then walks
 * the top-level nodes itself, so it can demand exactly one root element and refuse a document type
 * or stray text. convert then copies the tree recursively, dropping namespace prefixes and
 * namespace declarations, and fails once nesting passes kXmlNestingLimit.
 */
#include "platform/linux/PugiXmlParser.h"

#include <pugixml.hpp>

#include "text/Cp1252.h"

namespace korvalen::platform::linux_env {
namespace {

// Keeps what follows the first colon, so "x:item" becomes "item"; a name without a colon is kept
// whole.
std::string localName(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return text::utf8ToCp1252(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
}

bool isNamespaceDeclaration(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

// False when the elements nest deeper than the limit.
bool convert(const pugi::xml_node& node, XmlElement& out, std::size_t depth) {
    // The root is converted at depth 1, so with a limit of 3 an element at the fourth level makes
    // the whole conversion fail.
    if (depth > kXmlNestingLimit) return false;
    out.name = localName(node.name());
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        if (isNamespaceDeclaration(attribute.name())) continue;
        out.attributes.emplace_back(localName(attribute.name()), text::utf8ToCp1252(attribute.value()));
    }
    for (const pugi::xml_node& child : node.children()) {
        switch (child.type()) {
            case pugi::node_pcdata:
            // All text and CDATA children are joined in order, so text split around child elements
            // ends up as one string.
            case pugi::node_cdata: out.text += text::utf8ToCp1252(child.value()); break;
            case pugi::node_element:
                // The child is appended first and filled in place; a failure deep down unwinds
                // through every level.
                if (!convert(child, out.children.emplace_back(), depth + 1)) return false;
                break;
            default: break;
        }
    }
    return true;
}

}  // namespace

std::optional<XmlElement> PugiXmlParser::parse(std::string_view bytes, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<XmlElement> {
        if (error != nullptr) *error = std::move(why);
        return std::nullopt;
    };
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(bytes.data(), bytes.size(),
                             pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment, pugi::encoding_auto);
    if (!result) {
        return fail("not well-formed XML at byte " + std::to_string(result.offset) + ": " + result.description());
    }
    const bool utf16 = result.encoding == pugi::encoding_utf16_le || result.encoding == pugi::encoding_utf16_be;
    // Checked after a successful load: a UTF-16 buffer with a dangling last byte is refused rather
    // than read without it.
    if (utf16 && bytes.size() % 2 != 0) return fail("not well-formed XML: UTF-16 with an odd number of bytes");
    // Read as a fragment so that nothing beside the root is passed over unseen: a document has one
    // root element and nothing but markup beside it.
    std::size_t roots = 0;
    for (const pugi::xml_node& node : document.children()) {
        switch (node.type()) {
            case pugi::node_element: ++roots; break;
            case pugi::node_declaration:
            case pugi::node_pi:
            case pugi::node_comment: break;
            // Refused as the Windows build's parser refuses it: a document type may declare entities.
            case pugi::node_doctype: return fail("a document type declaration, which is not read");
            default: return fail("not well-formed XML: text outside the root element");
        }
    }
    if (roots == 0) return fail("not well-formed XML: no root element");
    if (roots > 1) return fail("not well-formed XML: more than one root element");
    XmlElement root;
    if (!convert(document.document_element(), root, 1)) {
        return fail("elements nested deeper than " + std::to_string(kXmlNestingLimit) + " levels");
    }
    return root;
}

}  // namespace korvalen::platform::linux_env
