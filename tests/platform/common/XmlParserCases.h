/*
 * Holds a table of XML inputs, each paired with the one-line tree it must parse to, plus helpers
 * that render a parsed tree and build UTF-16 and deeply nested inputs. checkAll runs every case
 * through the XmlParser it is given. A case with an expected tree must parse and render to exactly
 * that string. A case with an empty tree must be refused with a non-empty, single-line error.
 */
#pragma once

// The cases both XML parsers are held to, shared by their tests on Linux and under Wine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/XmlParser.h"

namespace korvalen::platform::xml_cases {

// A tree as one line: name[attr=value,...]'text'(children...).
inline std::string render(const XmlElement& e) {
    // Attributes keep their stored order and children are separated by single spaces, so an
    // expected string fixes both order and structure; the first case, for instance, renders as
    // Task[version=1.2,id=7](Name'N' Other).
    std::string out = e.name;
    if (!e.attributes.empty()) {
        out += '[';
        for (std::size_t k = 0; k < e.attributes.size(); ++k) {
            if (k > 0) out += ',';
            out += e.attributes[k].first + '=' + e.attributes[k].second;
        }
        out += ']';
    }
    // Empty text, attribute lists and child lists print nothing, so an element without any of them
    // renders as its bare name.
    if (!e.text.empty()) out += '\'' + e.text + '\'';
    if (!e.children.empty()) {
        out += '(';
        for (std::size_t k = 0; k < e.children.size(); ++k) {
            if (k > 0) out += ' ';
            out += render(e.children[k]);
        }
        out += ')';
    }
    return out;
}

// Writes each UTF-16 code unit low byte first, so a unit 0x1234 becomes the bytes 0x34 then 0x12;
// passing bom as false leaves off the two leading byte order mark bytes, for the case that has
// none.
inline std::string utf16le(const std::u16string& s, bool bom = true) {
    std::string out = bom ? "\xFF\xFE" : "";
    for (char16_t u : s) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// Same as utf16le but with the high byte first, and the byte order mark is always put in front.
inline std::string utf16be(const std::u16string& s) {
    std::string out = "\xFE\xFF";
    for (char16_t u : s) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    }
    return out;
}

// Builds depth empty elements named e, each inside the one before, so depth 2 gives
// <e><e></e></e>.
inline std::string nested(std::size_t depth) {
    std::string open;
    std::string close;
    for (std::size_t k = 0; k < depth; ++k) {
        open += "<e>";
        close += "</e>";
    }
    return open + close;
}

struct Case {
    const char* what;
    std::string bytes;
    std::string tree;  // empty: refused
};

inline std::vector<Case> cases() {
    // The rendering expected at exactly kXmlNestingLimit levels: with a limit of 3 the loop adds
    // two "(e" and the next line two ")", giving e(e(e)).
    std::string deepest = "e";
    for (std::size_t k = 1; k < kXmlNestingLimit; ++k) deepest += "(e";
    deepest += std::string(kXmlNestingLimit - 1, ')');
    return {
        {"names lose their prefixes; namespace declarations are no attributes",
         "<t:Task xmlns:t=\"urn:t\" xmlns=\"urn:d\" version=\"1.2\" t:id=\"7\"><t:Name>N</t:Name><Other/></t:Task>",
         "Task[version=1.2,id=7](Name'N' Other)"},
        {"UTF-16 LE with a byte order mark and declaration, text as Windows-1252",
         utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task><A x=\"\u00e9\">caf\u00e9 \u20ac "
                 u"\u03a9</A></Task>"),
         "Task(A[x=\xE9]'caf\xE9 \x80 ?')"},
        {"UTF-16 BE with a byte order mark", utf16be(u"<Task><A>\u00fc</A></Task>"), "Task(A'\xFC')"},
        {"UTF-8 with a byte order mark and a declaration",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><Task><A>\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD</A></Task>",
         "Task(A'\xE9\x80?')"},
        {"entities, character references and CDATA make one text", "<a>x &amp; <![CDATA[<y>]]> &#x3A9;&#233;&lt;</a>",
         "a'x & <y> ?\xE9<'"},
        {"whitespace between elements is no text", "<a>\r\n  <b>1</b>\n  <!-- c -->\n  <c/>\n</a>", "a(b'1' c)"},
        {"a comment and a processing instruction are left out", "<a><?pi x?><!-- n -->t</a>", "a't'"},
        {"nesting at the limit", nested(kXmlNestingLimit), deepest},
        {"nesting past the limit", nested(kXmlNestingLimit + 1), ""},
        {"far past the limit", nested(100000), ""},
        {"empty", "", ""},
        {"only a declaration", "<?xml version=\"1.0\"?>", ""},
        {"only a declaration in UTF-16", utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"), ""},
        {"only a declaration in UTF-16 without a byte order mark",
         utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", false), ""},
        {"tags that do not match", "<a><b></a></b>", ""},
        {"cut short", "<Task><Actions><Exec><Command>C:\\x.exe</Comm", ""},
        {"two roots", "<a/><b/>", ""},
        {"text outside the root", "<a/>b", ""},
        {"comments beside the root", "<!-- x --><a/><!-- y -->", "a"},
        {"a document type", "<!DOCTYPE a [<!ENTITY e \"lol\">]><a>&e;</a>", ""},
        {"not XML at all", std::string("\x4C\x00\x00\x00\x01\x14\x02\x00", 8), ""},
        {"odd-length UTF-16", utf16le(u"<a>x</a>") + "<", ""},
    };
}

inline void checkAll(XmlParser& parser) {
    for (const Case& c : cases()) {
        std::string error;
        const auto tree = parser.parse(c.bytes, &error);
        if (c.tree.empty()) {
            // The streamed message, and so render(*tree), is only evaluated when this expectation
            // fails, which is when a tree was returned, so an empty result is never dereferenced.
            EXPECT_FALSE(tree.has_value()) << c.what << ": " << render(*tree);
            EXPECT_FALSE(error.empty()) << c.what;
            // A refusal's message must hold no line break, so it stays one line wherever it is
            // reported.
            EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
        } else {
            // ASSERT returns from checkAll at the first expected tree that fails to parse, because
            // the next line needs a value to render.
            ASSERT_TRUE(tree.has_value()) << c.what << ": " << error;
            EXPECT_EQ(render(*tree), c.tree) << c.what;
        }
    }
}

}  // namespace korvalen::platform::xml_cases
