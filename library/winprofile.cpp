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

// The section of app in the file, or nothing (also for a file that is not there).
struct Section {
    FilePos bodyStart = 0;
    FilePos sectionEnd = 0;
};
std::optional<Section> findSection(int file, std::string_view app) {
    Section section;
    if (kova::detail::findSection(file, kova::detail::Dialect::windows,
                                  kova::detail::trimmedBlanks(app), section.bodyStart,
                                  section.sectionEnd) == 0)
        return std::nullopt;
    return section;
}

// The value of key in app, quotes stripped; false when the file, the section or the key is
// missing. failed is set when the file could not be read.
bool lookUp(const std::string& path, std::string_view app, std::string_view key,
            std::string& value, bool& failed) {
    failed = false;
    if (holdsLineEnd(app) || holdsLineEnd(key)) return false;
    kova::detail::ProfileSession session(path, kova::detail::Opening::existingNamed,
                                         kova::detail::Access::read);
    if (session.absent()) return false;
    if (session.file() == 0) {
        failed = true;
        return false;
    }
    const auto section = findSection(session.file(), app);
    if (kova::detail::currentError()) failed = true;
    if (!section) return false;
    kova::detail::FileWindow window(session.file(), section->bodyStart);
    kova::detail::EntrySpan entry;
    if (!kova::detail::findEntryLine(window, kova::detail::trimmedBlanks(key), section->bodyStart,
                                     section->sectionEnd, entry)) {
        failed = true;
        return false;
    }
    if (entry.line == 0) return false;
    value = withoutQuotes(std::string_view(
        window.at(entry.valueStart), static_cast<std::size_t>(entry.valueEnd - entry.valueStart)));
    return true;
}

// A section listing (names only or whole lines) of app, or the names of all sections when
// app is null.
uint32_t list(const std::string& path, const char* app, bool namesOnly, char* buffer,
              uint32_t size) {
    ListBuffer out(buffer, size);
    if (!buffer || size == 0) return 0;
    if (app && holdsLineEnd(app)) return out.finish();
    kova::detail::ProfileSession session(path, kova::detail::Opening::existingNamed,
                                         kova::detail::Access::read);
    const int file = session.file();
    if (file == 0) return out.finish();
    bool read = true;
    if (!app) {
        read = kova::detail::listSectionNames(file, kova::detail::Dialect::windows, out);
    } else if (const auto section = findSection(file, app)) {
        NamesOnly names(out);
        kova::detail::ListSink& sink = namesOnly ? static_cast<kova::detail::ListSink&>(names)
                                                 : static_cast<kova::detail::ListSink&>(out);
        read = kova::detail::listSection(file, kova::detail::Dialect::windows, section->bodyStart,
                                         section->sectionEnd, sink);
    } else {
        read = kova::detail::currentError() == 0;
    }
    if (!read) {
        // A listing that could not be read whole is reported as empty.
        ListBuffer empty(buffer, size);
        return empty.finish();
    }
    return out.finish();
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

extern "C" {

uint32_t GetPrivateProfileStringA(const char* app, const char* key, const char* def, char* buffer,
                                  uint32_t size, const char* file) {
    kova::detail::clearError();
    const std::string path = resolve(file);
    if (!app) return list(path, nullptr, true, buffer, size);
    if (!key) return list(path, app, true, buffer, size);
    std::string value;
    bool failed = false;
    if (lookUp(path, app, key, value, failed)) return copyString(value, buffer, size);
    if (failed) return copyString("", buffer, size);
    return copyString(withoutTrailingBlanks(def ? def : ""), buffer, size);
}

uint32_t GetPrivateProfileIntA(const char* app, const char* key, int32_t def, const char* file) {
    kova::detail::clearError();
    const auto fallback = static_cast<uint32_t>(def);
    if (!app || !key) return fallback;
    std::string value;
    bool failed = false;
    if (!lookUp(resolve(file), app, key, value, failed) || value.empty()) return fallback;
    return windowsInteger(value);
}

uint32_t GetPrivateProfileSectionA(const char* app, char* buffer, uint32_t size, const char* file) {
    kova::detail::clearError();
    if (!app) {
        ListBuffer out(buffer, size);
        return out.finish();
    }
    return list(resolve(file), app, false, buffer, size);
}

uint32_t GetPrivateProfileSectionNamesA(char* buffer, uint32_t size, const char* file) {
    kova::detail::clearError();
    return list(resolve(file), nullptr, true, buffer, size);
}

int WritePrivateProfileStringA(const char* app, const char* key, const char* string,
                               const char* file) {
    kova::detail::clearError();
    if (!app) {
        if (!key && !string) return 1; // the flush of a cache that does not exist
        kova::detail::recordError(kova::detail::err::illegalFunctionCall);
        return 0;
    }
    std::optional<std::string_view> entry;
    std::optional<std::string_view> value;
    if (key) entry = key;
    if (string) value = string;
    return kova::detail::writeWindowsEntry(resolve(file), app, entry, value) ? 1 : 0;
}

int WritePrivateProfileSectionA(const char* app, const char* string, const char* file) {
    kova::detail::clearError();
    if (!app) {
        kova::detail::recordError(kova::detail::err::illegalFunctionCall);
        return 0;
    }
    if (!string) return kova::detail::writeWindowsSection(resolve(file), app, nullptr) ? 1 : 0;
    const std::vector<std::string_view> lines = splitLines(string);
    return kova::detail::writeWindowsSection(resolve(file), app, &lines) ? 1 : 0;
}

void kova_set_windows_directory(const char* directory) {
    const std::lock_guard<std::mutex> lock(directoryMutex);
    windowsDirectory = directory ? directory : "";
}

} // extern "C"
