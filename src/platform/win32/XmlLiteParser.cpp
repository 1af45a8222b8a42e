#include "platform/win32/XmlLiteParser.h"

#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "platform/win32/Win32Api.h"
#include "text/Utf16.h"

// After Win32Api.h, which must come first.
#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

namespace korvalen::platform::win32 {
namespace {

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// Releases a COM object when it goes out of scope.
template <typename T>
class Released {
public:
    Released() = default;
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released() {
        if (object_ != nullptr) object_->Release();
    }
    T** out() { return &object_; }
    T* operator->() const { return object_; }
    T* get() const { return object_; }

private:
    T* object_ = nullptr;
};

std::string cp1252(const WCHAR* units, UINT count) {
    return text::utf16ToCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(units), count));
}

std::string localName(IXmlReader& reader) {
    const WCHAR* name = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetLocalName(&name, &length))) return {};
    return cp1252(name, length);
}

std::string value(IXmlReader& reader) {
    const WCHAR* text = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetValue(&text, &length))) return {};
    return cp1252(text, length);
}

bool isNamespaceDeclaration(IXmlReader& reader) {
    const WCHAR* uri = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetNamespaceUri(&uri, &length))) return false;
    return std::wstring_view(uri, length) == L"http://www.w3.org/2000/xmlns/";
}

std::string where(IXmlReader& reader, HRESULT result) {
    UINT line = 0;
    UINT column = 0;
    reader.GetLineNumber(&line);
    reader.GetLinePosition(&column);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return "not well-formed XML at line " + std::to_string(line) + ", column " + std::to_string(column) + " (error " +
           code + ")";
}

// A byte order mark of UTF-16 with a byte left over: no whole last unit.
bool isOddUtf16(std::string_view bytes) {
    return bytes.size() % 2 != 0 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"));
}

// Big-endian UTF-16 as little-endian, its byte order mark too: not every XmlLite reads the former
// (Wine's finds no document in it).
std::string littleEndian(std::string_view bigEndian) {
    std::string out(bigEndian);
    for (std::size_t k = 0; k + 1 < out.size(); k += 2) std::swap(out[k], out[k + 1]);
    return out;
}

// The document with a line break after it, in its own encoding: Wine's XmlLite ends the process
// when a stream ends right after an XML declaration; white space after the root is no change.
std::string withLineBreakAfter(std::string_view bytes) {
    std::string out(bytes);
    const bool utf16le = bytes.starts_with("\xFF\xFE") || (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0);
    const bool utf16be = bytes.size() >= 2 && bytes[0] == 0 && bytes[1] != 0;
    if (utf16le) {
        out.append("\n\0", 2);
    } else if (utf16be) {
        out.append("\0\n", 2);
    } else {
        out += '\n';
    }
    return out;
}

}  // namespace

XmlLiteParser::~XmlLiteParser() {
    if (module_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(module_));
}

std::optional<XmlElement> XmlLiteParser::parse(std::string_view bytes, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<XmlElement> {
        if (error != nullptr) *error = std::move(why);
        return std::nullopt;
    };
    if (create_ == nullptr) {
        if (module_ == nullptr) module_ = ::LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module_ == nullptr) return fail("the system's XML reader (xmllite.dll) could not be loaded");
        create_ = reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module_), "CreateXmlReader"));
        if (create_ == nullptr) return fail("the system's XML reader (xmllite.dll) has no CreateXmlReader");
    }
    if (bytes.size() >= std::numeric_limits<UINT>::max()) return fail("the document is too large to read");
    if (isOddUtf16(bytes)) return fail("not well-formed XML: UTF-16 with an odd number of bytes");
    // Wine's XmlLite ends the process on an empty stream.
    if (bytes.empty()) return fail("not well-formed XML: no root element");

    const std::string document =
        withLineBreakAfter(bytes.starts_with("\xFE\xFF") ? littleEndian(bytes) : std::string(bytes));

    Released<IStream> stream;
    *stream.out() =
        ::SHCreateMemStream(reinterpret_cast<const BYTE*>(document.data()), static_cast<UINT>(document.size()));
    if (stream.get() == nullptr) return fail("out of memory for the document");
    Released<IXmlReader> reader;
    const auto create = reinterpret_cast<CreateXmlReaderFunction>(create_);
    if (FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.out()), nullptr)) ||
        FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader->SetProperty(XmlReaderProperty_MaxElementDepth, static_cast<LONG_PTR>(kXmlNestingLimit + 1))) ||
        FAILED(reader->SetInput(stream.get()))) {
        return fail("the system's XML reader could not be started");
    }

    std::optional<XmlElement> root;
    std::vector<XmlElement*> open;  // the elements not yet ended, innermost last
    XmlNodeType type = XmlNodeType_None;
    HRESULT result = S_OK;
    while ((result = reader->Read(&type)) == S_OK) {
        switch (type) {
            case XmlNodeType_Element: {
                if (root && open.empty()) return fail("not well-formed XML: more than one root element");
                // The limit itself is kept here: XmlLites count the reader's own limit differently
                // (Wine's refuses an element at exactly that depth); it is set one above as a backstop.
                if (open.size() >= kXmlNestingLimit) {
                    return fail("elements nested deeper than " + std::to_string(kXmlNestingLimit) + " levels");
                }
                const bool empty = reader->IsEmptyElement() != FALSE;
                XmlElement& element = open.empty() ? root.emplace() : open.back()->children.emplace_back();
                element.name = localName(*reader.get());
                for (HRESULT at = reader->MoveToFirstAttribute(); at == S_OK; at = reader->MoveToNextAttribute()) {
                    if (isNamespaceDeclaration(*reader.get())) continue;
                    element.attributes.emplace_back(localName(*reader.get()), value(*reader.get()));
                }
                reader->MoveToElement();
                if (!empty) open.push_back(&element);
                break;
            }
            case XmlNodeType_EndElement:
                if (!open.empty()) open.pop_back();
                break;
            case XmlNodeType_Text:
            case XmlNodeType_CDATA:
                if (open.empty()) return fail("not well-formed XML: text outside the root element");
                open.back()->text += value(*reader.get());
                break;
            // Refused however the reader was told to treat it: a document type may declare entities.
            case XmlNodeType_DocumentType: return fail("a document type declaration, which is not read");
            default: break;
        }
    }
    if (FAILED(result)) return fail(where(*reader.get(), result));
    if (!root) return fail("not well-formed XML: no root element");
    if (!open.empty()) return fail("not well-formed XML: the document ends inside an element");
    return root;
}

}  // namespace korvalen::platform::win32
