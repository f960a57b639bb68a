// The Windows profile functions: each resolves its file name, asks the core for what it
// needs under the Windows dialect and copies the result into the caller's buffer under the
// Windows rules for a buffer that is too small.
#include "library/common.h"
#include "library/kovad_internal.h"

#include <cstdlib>
#include <cstring>
#include <kova/winprofile.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using kova::detail::FilePos;

std::mutex directoryMutex;
std::string windowsDirectory; // guarded by directoryMutex

// The file a call opens. problem is set when there is none: 52 for the name "", 76 when
// there is no Windows directory; ownDirectory is the user's default Windows directory, made
// by the first write that needs it.
struct Path {
    std::string name;
    kova::detail::Status problem = kova::detail::status::ok;
    std::string ownDirectory;

    static Path of(std::string name, std::string ownDirectory = {}) {
        return {std::move(name), kova::detail::status::ok, std::move(ownDirectory)};
    }
    static Path none(kova::detail::Status problem) { return {{}, problem, {}}; }
};

// The directory that kova_set_windows_directory() set, else $KOVA_WINDOWS_DIR; "" for none.
std::string chosenDirectory() {
    std::string directory;
    {
        const std::lock_guard<std::mutex> lock(directoryMutex);
        directory = windowsDirectory;
    }
    if (directory.empty()) {
        const char* variable = std::getenv("KOVA_WINDOWS_DIR");
        if (variable) directory = variable;
    }
    return directory;
}

std::string inDirectory(std::string directory, const std::string& name) {
    if (directory.back() != '/') directory += '/';
    return directory + name;
}

// win.ini in the Windows directory (see the header).
Path winIni() {
    if (std::string directory = chosenDirectory(); !directory.empty())
        return Path::of(inDirectory(directory, "win.ini"));
    std::string own;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && config[0] == '/')
        own = std::string(config) + "/kova";
    else if (home && home[0] != '\0')
        own = std::string(home) + "/.config/kova";
    if (own.empty()) return Path::none(kova::detail::err::pathNotFound);
    return Path::of(inDirectory(own, "win.ini"), own);
}

// The path a call opens for file (see the header: a bare name goes into the directory).
Path resolve(const char* file) {
    if (!file) return winIni();
    std::string name = file;
    if (name.empty()) return Path::none(kova::detail::err::badFileName);
    if (name.find('/') != std::string::npos) return Path::of(name);
    const std::string directory = chosenDirectory();
    if (directory.empty()) return Path::of(name);
    return Path::of(inDirectory(directory, name));
}

// Makes directory and its missing parents, each with mode 0700.
void makeOwnDirectory(const std::string& directory) {
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        const std::string part = directory.substr(0, slash);
        if (!part.empty()) ::mkdir(part.c_str(), 0700);
        if (slash == std::string::npos) break;
    }
}

// A write into path: the user's own Windows directory is made when the write found it
// missing, and the write tried once more.
template <typename Write>
kova::detail::Status writeTo(const Path& path, Write write) {
    if (path.problem) return path.problem;
    kova::detail::Status status = write(path.name);
    if (status == kova::detail::err::pathNotFound && !path.ownDirectory.empty()) {
        makeOwnDirectory(path.ownDirectory);
        status = write(path.name);
    }
    return status;
}

bool holdsLineEnd(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A string into (buffer, size): the Windows rule for one string.
uint32_t copyString(std::string_view text, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
}

// Items into (buffer, size), each followed by NUL and the whole by one more NUL; once the
// buffer is full the rest is not looked at.
class ListBuffer final : public kova::detail::ListSink {
  public:
    ListBuffer(char* buffer, uint32_t size) : buffer_(buffer), size_(buffer ? size : 0) {}

    bool item(std::string_view name, std::string_view value, bool equals) override {
        if (!put(name)) return false;
        if (equals && (!put("=") || !put(value))) return false;
        return put(std::string_view("\0", 1));
    }
    void add(std::string_view text) { item(text, {}, false); }

    // Ends the listing and returns its result.
    uint32_t finish() {
        if (size_ == 0) return 0;
        if (full_ || used_ + 1 > size_) {
            // Cut so that two NULs end the buffer.
            if (size_ < 2) {
                buffer_[0] = '\0';
                return 0;
            }
            buffer_[size_ - 2] = '\0';
            buffer_[size_ - 1] = '\0';
            return size_ - 2;
        }
        buffer_[used_] = '\0';
        if (used_ == 0 && size_ >= 2) buffer_[1] = '\0';
        return used_;
    }

  private:
    bool put(std::string_view text) {
        if (size_ == 0) return false;
        // Room for content is size - 2 bytes when the listing does not fit; keep writing up
        // to size - 1 so that a listing that fits exactly is seen to fit.
        const std::size_t room = size_ - 1 - used_;
        const std::size_t n = std::min(text.size(), room);
        std::memcpy(buffer_ + used_, text.data(), n);
        used_ += static_cast<uint32_t>(n);
        if (n < text.size()) {
            full_ = true;
            return false;
        }
        return true;
    }

    char* buffer_;
    uint32_t size_;
    uint32_t used_ = 0;
    bool full_ = false;
};

// Only the names of a section's entries (lines with "=").
class NamesOnly final : public kova::detail::ListSink {
  public:
    explicit NamesOnly(ListBuffer& out) : out_(out) {}
    bool item(std::string_view name, std::string_view, bool equals) override {
        return !equals || out_.item(name, {}, false);
    }

  private:
    ListBuffer& out_;
};

std::string_view withoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The section of app in the file: found is false when there is none.
struct Section {
    FilePos header = 0;
    FilePos bodyStart = 0;
    FilePos sectionEnd = 0;
    bool found() const { return header > 0; }
};
kova::detail::Status findSection(int file, std::string_view app, Section& section) {
    return kova::detail::findSection(file, kova::detail::Dialect::windows,
                                     kova::detail::trimmedBlanks(app), section.header,
                                     section.bodyStart, section.sectionEnd);
}

// The value of key in app, quotes stripped; found is false when the file, the section or the
// key is missing. The status of a failure to read the file.
kova::detail::Status lookUp(const std::string& path, std::string_view app, std::string_view key,
                            std::string& value, bool& found) {
    found = false;
    if (holdsLineEnd(app) || holdsLineEnd(key)) return kova::detail::status::ok;
    kova::detail::ProfileSession session(path, kova::detail::Opening::existingNamed,
                                         kova::detail::Access::read);
    if (session.absent()) return kova::detail::status::ok;
    if (session.file() == 0) return session.status();
    Section section;
    if (auto failure = findSection(session.file(), app, section)) return failure;
    if (!section.found()) return kova::detail::status::ok;
    kova::detail::FileWindow window(session.file(), section.bodyStart);
    kova::detail::EntrySpan entry;
    if (auto failure = kova::detail::findEntryLine(window, kova::detail::trimmedBlanks(key),
                                                   section.bodyStart, section.sectionEnd, entry))
        return failure;
    if (entry.line == 0) return kova::detail::status::ok;
    value = withoutQuotes(std::string_view(
        window.at(entry.valueStart), static_cast<std::size_t>(entry.valueEnd - entry.valueStart)));
    found = true;
    return kova::detail::status::ok;
}

// A section listing (names only or whole lines) of app, or the names of all sections when
// app is null, into (buffer, size); result is what the call returns. A listing that could
// not be read whole is handed back empty, with the status of the failure.
kova::detail::Status list(const std::string& path, const char* app, bool namesOnly, char* buffer,
                          uint32_t size, uint32_t& result) {
    result = 0;
    if (!buffer || size == 0) return kova::detail::status::ok;
    ListBuffer out(buffer, size);
    const auto failed = [&](kova::detail::Status failure) {
        ListBuffer empty(buffer, size);
        result = empty.finish();
        return failure;
    };
    if (app && holdsLineEnd(app)) {
        result = out.finish();
        return kova::detail::status::ok;
    }
    kova::detail::ProfileSession session(path, kova::detail::Opening::existingNamed,
                                         kova::detail::Access::read);
    const int file = session.file();
    if (file == 0) return failed(session.status());
    if (!app) {
        if (auto failure =
                kova::detail::listSectionNames(file, kova::detail::Dialect::windows, out))
            return failed(failure);
    } else {
        Section section;
        if (auto failure = findSection(file, app, section)) return failed(failure);
        if (section.found()) {
            NamesOnly names(out);
            kova::detail::ListSink& sink = namesOnly ? static_cast<kova::detail::ListSink&>(names)
                                                     : static_cast<kova::detail::ListSink&>(out);
            if (auto failure = kova::detail::listSection(file, kova::detail::Dialect::windows,
                                                         section.bodyStart, section.sectionEnd,
                                                         sink))
                return failed(failure);
        }
    }
    result = out.finish();
    return kova::detail::status::ok;
}

// The integer of a value as the Windows call reads it.
uint32_t windowsInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint32_t value = 0;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        for (i += 2; i < text.size(); ++i) {
            const char c = text[i];
            uint32_t digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<uint32_t>(c - 'A' + 10);
            else
                break;
            value = value * 16u + digit;
        }
    } else {
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    return negative ? 0u - value : value;
}

// Splits the NUL-separated lines of string (ended by an empty one).
std::vector<std::string_view> splitLines(const char* string) {
    std::vector<std::string_view> lines;
    for (const char* p = string; *p;) {
        const std::size_t n = std::strlen(p);
        lines.emplace_back(p, n);
        p += n + 1;
    }
    return lines;
}

} // namespace

// Each function below clears the error flag on entry and records the status of its work
// once, as the classic public functions do. A path without a file reads as a missing file
// and leaves its problem in the flag.
namespace {

uint32_t listing(const Path& path, const char* app, bool namesOnly, char* buffer,
                 uint32_t size) {
    uint32_t result = 0;
    if (path.problem) {
        kova::detail::recordError(path.problem);
        ListBuffer out(buffer, size);
        return out.finish();
    }
    kova::detail::recordError(list(path.name, app, namesOnly, buffer, size, result));
    return result;
}

// The value of key, as lookUp: failed when the file could not be read (its status recorded);
// a path without a file reads as a missing one.
enum class Lookup { present, absent, failed };
Lookup find(const Path& path, const char* app, const char* key, std::string& value) {
    if (path.problem) {
        kova::detail::recordError(path.problem);
        return Lookup::absent;
    }
    bool present = false;
    if (auto failure = lookUp(path.name, app, key, value, present)) {
        kova::detail::recordError(failure);
        return Lookup::failed;
    }
    return present ? Lookup::present : Lookup::absent;
}

int written(kova::detail::Status status) {
    kova::detail::recordError(status);
    return status == kova::detail::status::ok ? 1 : 0;
}

uint32_t getString(const char* app, const char* key, const char* def, char* buffer,
                   uint32_t size, const Path& path) {
    kova::detail::clearError();
    if (!app) return listing(path, nullptr, true, buffer, size);
    if (!key) return listing(path, app, true, buffer, size);
    std::string value;
    switch (find(path, app, key, value)) {
    case Lookup::present:
        return copyString(value, buffer, size);
    case Lookup::failed:
        return copyString("", buffer, size);
    case Lookup::absent:
        break;
    }
    return copyString(withoutTrailingBlanks(def ? def : ""), buffer, size);
}

uint32_t getInt(const char* app, const char* key, int32_t def, const Path& path) {
    kova::detail::clearError();
    const auto fallback = static_cast<uint32_t>(def);
    if (!app || !key) return fallback;
    std::string value;
    if (find(path, app, key, value) != Lookup::present || value.empty()) return fallback;
    return windowsInteger(value);
}

uint32_t getSection(const char* app, char* buffer, uint32_t size, const Path& path) {
    kova::detail::clearError();
    if (!app) {
        ListBuffer out(buffer, size);
        return out.finish();
    }
    return listing(path, app, false, buffer, size);
}

int writeString(const char* app, const char* key, const char* string, const Path& path) {
    kova::detail::clearError();
    if (!app) {
        if (!key && !string) return 1; // the flush of a cache that does not exist
        return written(kova::detail::err::illegalFunctionCall);
    }
    std::optional<std::string_view> entry;
    std::optional<std::string_view> value;
    if (key) entry = key;
    if (string) value = string;
    return written(writeTo(path, [&](const std::string& name) {
        return kova::detail::writeWindowsEntry(name, app, entry, value);
    }));
}

int writeSection(const char* app, const char* string, const Path& path) {
    kova::detail::clearError();
    if (!app) return written(kova::detail::err::illegalFunctionCall);
    std::vector<std::string_view> lines;
    if (string) lines = splitLines(string);
    return written(writeTo(path, [&](const std::string& name) {
        return kova::detail::writeWindowsSection(name, app, string ? &lines : nullptr);
    }));
}

constexpr char hexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

extern "C" {

uint32_t GetPrivateProfileStringA(const char* app, const char* key, const char* def, char* buffer,
                                  uint32_t size, const char* file) {
    return getString(app, key, def, buffer, size, resolve(file));
}

uint32_t GetPrivateProfileIntA(const char* app, const char* key, int32_t def, const char* file) {
    return getInt(app, key, def, resolve(file));
}

uint32_t GetPrivateProfileSectionA(const char* app, char* buffer, uint32_t size, const char* file) {
    return getSection(app, buffer, size, resolve(file));
}

uint32_t GetPrivateProfileSectionNamesA(char* buffer, uint32_t size, const char* file) {
    kova::detail::clearError();
    return listing(resolve(file), nullptr, true, buffer, size);
}

int WritePrivateProfileStringA(const char* app, const char* key, const char* string,
                               const char* file) {
    return writeString(app, key, string, resolve(file));
}

int WritePrivateProfileSectionA(const char* app, const char* string, const char* file) {
    return writeSection(app, string, resolve(file));
}

int WritePrivateProfileStructA(const char* app, const char* key, const void* data, uint32_t size,
                               const char* file) {
    if (!data) return writeString(app, key, nullptr, resolve(file));
    kova::detail::clearError();
    if (!app || !key || (static_cast<std::size_t>(size) + 1) * 2 > kova::detail::maxStringLength)
        return written(kova::detail::err::illegalFunctionCall);
    std::string digits;
    digits.reserve((static_cast<std::size_t>(size) + 1) * 2);
    unsigned sum = 0;
    const auto put = [&](unsigned byte) {
        digits += hexDigits[byte >> 4];
        digits += hexDigits[byte & 15];
    };
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; i < size; ++i) {
        put(bytes[i]);
        sum += bytes[i];
    }
    put(sum & 255);
    return writeString(app, key, digits.c_str(), resolve(file));
}

int GetPrivateProfileStructA(const char* app, const char* key, void* data, uint32_t size,
                             const char* file) {
    kova::detail::clearError();
    if (!app || !key || !data) return written(kova::detail::err::illegalFunctionCall);
    std::string value;
    if (find(resolve(file), app, key, value) != Lookup::present) return 0;
    if (value.size() != (static_cast<std::size_t>(size) + 1) * 2)
        return written(kova::detail::err::illegalFunctionCall);
    std::vector<unsigned char> bytes(size + std::size_t{1});
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hexValue(value[2 * i]);
        const int low = hexValue(value[2 * i + 1]);
        if (high < 0 || low < 0) return written(kova::detail::err::illegalFunctionCall);
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
    if ((sum & 255) != bytes[size]) return written(kova::detail::err::illegalFunctionCall);
    if (size > 0) std::memcpy(data, bytes.data(), size);
    return 1;
}

uint32_t GetProfileStringA(const char* app, const char* key, const char* def, char* buffer,
                           uint32_t size) {
    return getString(app, key, def, buffer, size, winIni());
}

uint32_t GetProfileIntA(const char* app, const char* key, int32_t def) {
    return getInt(app, key, def, winIni());
}

uint32_t GetProfileSectionA(const char* app, char* buffer, uint32_t size) {
    return getSection(app, buffer, size, winIni());
}

int WriteProfileStringA(const char* app, const char* key, const char* string) {
    return writeString(app, key, string, winIni());
}

int WriteProfileSectionA(const char* app, const char* string) {
    return writeSection(app, string, winIni());
}

void kova_set_windows_directory(const char* directory) {
    const std::lock_guard<std::mutex> lock(directoryMutex);
    windowsDirectory = directory ? directory : "";
}

} // extern "C"
