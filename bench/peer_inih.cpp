// inih: a streaming parser that calls a handler for every name=value pair. It cannot write.
// The handlers stop the parse once they have what they came for, through a reader that
// reports the end of the input as soon as the handler says it is done.
#include "peers.h"

#include <cstdio>
#include <cstdlib>
#include <ini.h>
#include <strings.h>

namespace kova_bench {
namespace {

struct Parse {
    std::FILE* file;
    const std::string* section;
    const std::string* entry;
    std::string result;
    bool found = false;
    bool inSection = false;
    bool done = false;
};

char* readLine(char* line, int size, void* stream) {
    auto* parse = static_cast<Parse*>(stream);
    if (parse->done) return nullptr;
    return std::fgets(line, size, parse->file);
}

bool run(const std::string& path, Parse& parse, ini_handler handler) {
    parse.file = std::fopen(path.c_str(), "rb");
    if (!parse.file) return false;
    const int status = ini_parse_stream(readLine, &parse, handler, &parse);
    std::fclose(parse.file);
    return status >= 0;
}

bool same(const char* a, const std::string& b) {
    return strcasecmp(a, b.c_str()) == 0;
}

int findEntry(void* user, const char* section, const char* name, const char* value) {
    auto* parse = static_cast<Parse*>(user);
    if (same(section, *parse->section) && same(name, *parse->entry)) {
        parse->result = value;
        parse->found = parse->done = true;
    }
    return 1;
}

int collectNames(void* user, const char* section, const char* name, const char*) {
    auto* parse = static_cast<Parse*>(user);
    if (same(section, *parse->section)) {
        parse->inSection = true;
        parse->result += name;
        parse->result += '\r';
    } else if (parse->inSection) {
        parse->done = true; // the section is over: nothing further can belong to it
    }
    return 1;
}

bool readEntry(const std::string& file, const std::string& section, const std::string& entry,
               std::string& value) {
    Parse parse{nullptr, &section, &entry, {}};
    if (!run(file, parse, findEntry) || !parse.found) return false;
    value.assign(parse.result);
    return true;
}

std::string listNames(const std::string& file, const std::string& section) {
    Parse parse{nullptr, &section, nullptr, {}};
    if (!run(file, parse, collectNames)) return "";
    return parse.result;
}

std::optional<long> readInt(const std::string& file, const std::string& section,
                            const std::string& entry) {
    std::string text;
    if (!readEntry(file, section, entry, text)) return std::nullopt;
    return std::strtol(text.c_str(), nullptr, 10);
}

} // namespace

Peer inihPeer() {
    return {"inih", false, readEntry, listNames, readInt, nullptr, nullptr};
}

} // namespace kova_bench
