#include "cli/AutorunsCommand.h"

#include "cli/ExitStatus.h"
#include "cli/Json.h"
#include "registry/AutorunsListing.h"
#include "text/Cp1252.h"

namespace korvalen::cli {
namespace {

class TextListing : public AutorunsListing {
public:
    void addLine(const std::string& line) override { out += text::cp1252ToUtf8(line) + "\n"; }
    void value(const AutorunsValue&) override {}
    void keyMissing(const std::string&, const std::string&) override {}
    void keyRefused(const std::string&, const std::string&, long) override {}
    bool goOn() override { return true; }
    std::string out;
};

class JsonListing : public AutorunsListing {
public:
    void addLine(const std::string&) override {}
    void value(const AutorunsValue& value) override {
        add("{\"kind\": \"value\", " + place(value.hive, value.key) + ", \"name\": " + JsonString(value.name) +
            ", \"type\": " + (value.type ? std::to_string(*value.type) : std::string("null")) +
            ", \"data\": " + JsonString(value.data) + "}");
    }
    void keyMissing(const std::string& hive, const std::string& key) override {
        add("{\"kind\": \"missing\", " + place(hive, key) + "}");
    }
    void keyRefused(const std::string& hive, const std::string& key, long error) override {
        add("{\"kind\": \"refused\", " + place(hive, key) + ", \"error\": " + std::to_string(error) + "}");
    }
    bool goOn() override { return true; }

    std::string document(bool complete) const {
        return std::string("{\n  \"complete\": ") + (complete ? "true" : "false") + ",\n  \"entries\": [" + entries_ +
               (entries_.empty() ? "]\n}\n" : "\n  ]\n}\n");
    }

private:
    static std::string place(const std::string& hive, const std::string& key) {
        return "\"hive\": " + JsonString(hive) + ", \"key\": " + JsonString(key);
    }
    void add(const std::string& entry) { entries_ += (entries_.empty() ? "\n    " : ",\n    ") + entry; }
    std::string entries_;
};

}  // namespace

int RunAutorunsCommand(Program& program, platform::Console& console, CommandLine::Format format) {
    bool complete = false;
    bool written = false;
    if (format == CommandLine::Format::Json) {
        JsonListing listing;
        complete = ListAutoruns(program, listing);
        written = console.writeOut(listing.document(complete));
    } else {
        TextListing listing;
        complete = ListAutoruns(program, listing);
        written = console.writeOut(listing.out);
    }
    if (!written) {
        console.writeErr("korvalen: the listing could not be written to standard output\n");
        return kCouldNotRun;
    }
    return complete ? kUnchanged : kCouldNotRun;
}

}  // namespace korvalen::cli
