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
#include <vector>

namespace {

using kova::detail::FilePos;

std::mutex directoryMutex;
std::string windowsDirectory; // guarded by directoryMutex

// The path a call opens for file (see the header: a bare name goes into the directory).
std::string resolve(const char* file) {
    std::string name = file ? file : "win.ini";
    if (name.find('/') != std::string::npos) return name;
    std::string directory;
    {
        const std::lock_guard<std::mutex> lock(directoryMutex);
        directory = windowsDirectory;
    }
    if (directory.empty()) {
        const char* variable = std::getenv("KOVA_WINDOWS_DIR");
        if (variable) directory = variable;
    }
    if (directory.empty()) return name;
    if (directory.back() != '/') directory += '/';
    return directory + name;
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
// once, as the classic public functions do.
namespace {

uint32_t listing(const std::string& path, const char* app, bool namesOnly, char* buffer,
                 uint32_t size) {
    uint32_t result = 0;
    kova::detail::recordError(list(path, app, namesOnly, buffer, size, result));
    return result;
}

int written(kova::detail::Status status) {
    kova::detail::recordError(status);
    return status == kova::detail::status::ok ? 1 : 0;
}

} // namespace

extern "C" {

uint32_t GetPrivateProfileStringA(const char* app, const char* key, const char* def, char* buffer,
                                  uint32_t size, const char* file) {
    kova::detail::clearError();
    const std::string path = resolve(file);
    if (!app) return listing(path, nullptr, true, buffer, size);
    if (!key) return listing(path, app, true, buffer, size);
    std::string value;
    bool found = false;
    if (auto failure = lookUp(path, app, key, value, found)) {
        kova::detail::recordError(failure);
        return copyString("", buffer, size);
    }
    if (found) return copyString(value, buffer, size);
    return copyString(withoutTrailingBlanks(def ? def : ""), buffer, size);
}

uint32_t GetPrivateProfileIntA(const char* app, const char* key, int32_t def, const char* file) {
    kova::detail::clearError();
    const auto fallback = static_cast<uint32_t>(def);
    if (!app || !key) return fallback;
    std::string value;
    bool found = false;
    if (auto failure = lookUp(resolve(file), app, key, value, found)) {
        kova::detail::recordError(failure);
        return fallback;
    }
    if (!found || value.empty()) return fallback;
    return windowsInteger(value);
}

uint32_t GetPrivateProfileSectionA(const char* app, char* buffer, uint32_t size, const char* file) {
    kova::detail::clearError();
    if (!app) {
        ListBuffer out(buffer, size);
        return out.finish();
    }
    return listing(resolve(file), app, false, buffer, size);
}

uint32_t GetPrivateProfileSectionNamesA(char* buffer, uint32_t size, const char* file) {
    kova::detail::clearError();
    return listing(resolve(file), nullptr, true, buffer, size);
}

int WritePrivateProfileStringA(const char* app, const char* key, const char* string,
                               const char* file) {
    kova::detail::clearError();
    if (!app) {
        if (!key && !string) return 1; // the flush of a cache that does not exist
        return written(kova::detail::err::illegalFunctionCall);
    }
    std::optional<std::string_view> entry;
    std::optional<std::string_view> value;
    if (key) entry = key;
    if (string) value = string;
    return written(kova::detail::writeWindowsEntry(resolve(file), app, entry, value));
}

int WritePrivateProfileSectionA(const char* app, const char* string, const char* file) {
    kova::detail::clearError();
    if (!app) return written(kova::detail::err::illegalFunctionCall);
    if (!string) return written(kova::detail::writeWindowsSection(resolve(file), app, nullptr));
    const std::vector<std::string_view> lines = splitLines(string);
    return written(kova::detail::writeWindowsSection(resolve(file), app, &lines));
}

void kova_set_windows_directory(const char* directory) {
    const std::lock_guard<std::mutex> lock(directoryMutex);
    windowsDirectory = directory ? directory : "";
}

} // extern "C"
