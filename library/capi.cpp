// The C interface: each function turns its C strings into the C++ call's arguments, makes the
// call and copies the strings it gives back into the caller's buffers.
#include "library/common.h"
#include "library/dialects.h"
#include "library/kovad_internal.h"
#include "platform/fileio.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <kova/kova.h>
#include <kova/kovad.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Null counts as empty, because building a std::string from a null pointer is undefined. Where
// null must differ from "" (kova_wpps, kova_open_profile), the function looks at the pointer
// before it comes here.
std::string in(const char* text) {
    return text ? std::string(text) : std::string();
}

// The one-byte string "\0" that makes WPPS erase, for a null pointer.
std::string orNul(const char* text) {
    return text ? std::string(text) : std::string(1, '\0');
}

// length receives the full size before any copying, even with no buffer, so a caller can pass a
// null buffer or size 0 first and then allocate length + 1 bytes. A text that does not fit is cut,
// and the buffer still ends in NUL: 5 bytes into a buffer of 4 gives 3 bytes and the NUL, with 5
// in length.
void out(const std::string& text, char* buffer, std::size_t size, std::size_t* length) {
    if (length) *length = text.size();
    if (!buffer || size == 0) return;
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The dialect of the calling thread's reads and writes (kova_set_dialect).
thread_local kova::detail::Dialect threadDialect = kova::detail::Dialect::classic;

bool classic() {
    return threadDialect == kova::detail::Dialect::classic;
}

// A listing as GPPS gives it: each item followed by a CR.
class CrList final : public kova::detail::ListSink {
  public:
    explicit CrList(bool namesOnly) : namesOnly_(namesOnly) {}
    // An item with equals becomes "name=value" and CR, or "name" and CR when only names are
    // wanted; one without equals is then passed over. The line is built apart and appended whole,
    // so text never ends in half an item. tooLong keeps the reason for the refusal, since
    // dialectGpps() sees only the status of the listing.
    bool item(std::string_view name, std::string_view value, bool equals) override {
        if (namesOnly_ && !equals) return true;
        std::string line(name);
        if (equals && !namesOnly_) {
            line += '=';
            line.append(value);
        }
        line += '\r';
        if (!kova::detail::appendLimited(text, line)) {
            tooLong = true;
            return false;
        }
        ++count;
        return true;
    }
    std::string text;
    // Cannot overflow: text holds at most 32767 bytes and each counted item puts at least its CR
    // there.
    std::int16_t count = 0;
    bool tooLong = false;

  private:
    bool namesOnly_;
};

// kova_gpps under the thread's dialect.
int16_t dialectGpps(const std::string& section, const std::string& entry,
                    const std::string& defaultText, std::string& result,
                    const std::string& filename) {
    namespace detail = kova::detail;
    detail::clearError();
    if (section.empty() || entry.empty()) {
        // With a section given, a default text that is not empty asks for entry names alone. For
        // the list of sections the flag has to stay false, because section names arrive with
        // equals false and item() would drop them.
        CrList list(!section.empty() && !defaultText.empty());
        bool found = true;
        const auto failure =
            section.empty() ? detail::dialectSections(threadDialect, filename, list)
                            : detail::dialectSection(threadDialect, filename, section, list, found);
        // A failed status comes before tooLong. Either way the partly filled list is dropped and
        // result stays as the caller passed it.
        if (failure || list.tooLong) {
            detail::recordError(failure ? failure : detail::err::outOfStringSpace);
            return 0;
        }
        result = std::move(list.text);
        return list.count;
    }
    std::optional<std::string> value;
    if (auto failure = detail::dialectValue(threadDialect, filename, section, entry, value)) {
        detail::recordError(failure);
        return 0;
    }
    // A missing entry hands out the default text but returns 0, not the length of that text. An
    // entry with an empty value returns 0 as well, so the return value does not tell the two
    // apart.
    if (!value) {
        result = defaultText;
        return 0;
    }
    result = std::move(*value);
    // The cast relies on the library's string limit of 32767 (maxStringLength), which is also the
    // largest int16_t.
    return static_cast<int16_t>(result.size());
}

// kova_wpps under the thread's dialect: -1 when written, 0 on a failure (-1 in the flag
// when there was nothing to erase).
int16_t dialectWpps(const char* section, const char* entry, const char* pstring,
                    const char* filename) {
    namespace detail = kova::detail;
    detail::clearError();
    std::optional<std::string_view> name;
    std::optional<std::string_view> value;
    // A null entry leaves name absent, which erases the section. The value is looked at only
    // beside an entry, so a pstring given without one changes nothing. An empty pstring is not
    // null and is passed on as a value of no bytes. Both views point into the caller's strings,
    // which must stay unchanged during the call.
    if (entry) name = entry;
    if (entry && pstring) value = pstring;
    const auto status = detail::dialectWrite(threadDialect, in(filename), in(section), name, value);
    detail::recordError(status);
    return status == detail::status::ok ? -1 : 0;
}

// The C constant of a level: the place of its row in kova::durabilityLevels.
constexpr int durabilityConstant(kova::Durability level) {
    // The row index is itself the C constant, and kova_set_durability() uses its argument as an
    // index into the same table. Reordering or inserting rows therefore changes what both
    // functions mean, unless the KOVA_ constants change with them.
    for (std::size_t i = 0; i < std::size(kova::durabilityLevels); ++i)
        if (kova::durabilityLevels[i].level == level) return int(i);
    return KOVA_DURABLE;
}

} // namespace

extern "C" {

int16_t kova_set_dialect(int dialect) {
    kova::detail::clearError();
    switch (dialect) {
    case KOVA_CLASSIC:
        threadDialect = kova::detail::Dialect::classic;
        return -1;
    case KOVA_WINDOWS:
        threadDialect = kova::detail::Dialect::windows;
        return -1;
    case KOVA_CONFIG:
        threadDialect = kova::detail::Dialect::config;
        return -1;
    default:
        // An unknown number leaves the thread's dialect as it was.
        kova::detail::recordError(kova::detail::err::illegalFunctionCall);
        return 0;
    }
}

int kova_dialect(void) {
    switch (threadDialect) {
    case kova::detail::Dialect::windows:
        return KOVA_WINDOWS;
    case kova::detail::Dialect::config:
        return KOVA_CONFIG;
    case kova::detail::Dialect::classic:
        break;
    }
    return KOVA_CLASSIC;
}

const char* kova_version(void) {
    return KOVA_VERSION_STRING;
}

int16_t kova_error_flag(void) {
    return kova::errorFlag();
}

const char* kova_error_text(int16_t number) {
    // Zero is answered here because errorText() has no row for it and would return "Unknown
    // error".
    if (number == 0) return "";
    return kova::detail::errorText(number);
}

int kova_error_reason(void) {
    return kova::errorReason();
}

int16_t kova_open_profile(const char* filename) {
    if (!filename) {
        // Not the empty name (which openProfile takes as the held one when none is held).
        kova::detail::clearError();
        // Recorded after the clearing; in the other order the flag would be lost.
        kova::detail::recordError(kova::detail::err::illegalFunctionCall);
        return 0;
    }
    std::string name = filename;
    return kova::openProfile(name);
}

int16_t kova_close_profile(void) {
    return kova::closeProfile();
}

int kova_held_file(char* buffer, size_t size, size_t* length) {
    out(kova::detail::heldName(), buffer, size, length);
    // The return value comes from the file number, not from the name, so a caller need not judge
    // by an empty buffer.
    return kova::detail::heldFile() != 0 ? 1 : 0;
}

int16_t kova_begin_writes(void) {
    return kova::beginWrites();
}

int16_t kova_commit_writes(void) {
    return kova::commitWrites();
}

int16_t kova_abandon_writes(void) {
    return kova::abandonWrites();
}

int16_t kova_gpps(const char* section, const char* entry, const char* default_text, char* buffer,
                  size_t size, size_t* length, const char* filename) {
    std::string result;
    const auto status =
        classic() ? kova::GPPS(in(section), in(entry), in(default_text), result, in(filename))
                  : dialectGpps(in(section), in(entry), in(default_text), result, in(filename));
    // Runs whatever the status, so a buffer with room for at least one byte holds a terminated
    // string after a failure too.
    out(result, buffer, size, length);
    return status;
}

int16_t kova_gppi(const char* section, const char* entry, int16_t default_value,
                  const char* filename) {
    if (classic()) return kova::GPPI(in(section), in(entry), default_value, in(filename));
    std::string text;
    // dialectGpps() takes an empty name as a request for a listing and would return the count of
    // items, whose text would then be converted as a number. The flag is cleared here since that
    // call is not reached.
    if (in(section).empty() || in(entry).empty()) {
        kova::detail::clearError();
        return default_value;
    }
    // Zero covers a failure, a missing entry and an empty value; all three give the default, and
    // only the failure leaves an error in the flag.
    if (dialectGpps(in(section), in(entry), "", text, in(filename)) <= 0) return default_value;
    // Text without a number, such as "abc", converts to 0 and not to the default. "70000" has no
    // 16-bit value: overflow is recorded and the default returned.
    const auto value = kova::detail::convertInteger(text);
    if (!value) kova::detail::recordError(kova::detail::err::overflow);
    return value.value_or(default_value);
}

int16_t kova_wpps(const char* section, const char* entry, const char* pstring,
                  const char* filename) {
    // The dialect path gets the raw pointers, since it tells null from "" itself; the classic path
    // needs null turned into the one-byte string first.
    if (!classic()) return dialectWpps(section, entry, pstring, filename);
    return kova::WPPS(in(section), orNul(entry), orNul(pstring), in(filename));
}

int16_t kova_wppi(const char* section, const char* entry, int16_t pint, const char* filename) {
    // The temporary string lives until the whole call expression ends, so c_str() stays valid
    // throughout dialectWpps(). The digits have no blank in front: 5 is written as "5", unlike
    // integerText().
    if (!classic()) return dialectWpps(section, entry, std::to_string(pint).c_str(), filename);
    return kova::WPPI(in(section), in(entry), pint, in(filename));
}

int16_t kova_gppse(const char* section, const char* entry, const char* default_text,
                   const char* cipher, char* buffer, size_t size, size_t* length,
                   const char* filename) {
    std::string result;
    // The thread's dialect is not consulted, here or in kova_wppse().
    const auto status =
        kova::GPPSE(in(section), in(entry), in(default_text), in(cipher), result, in(filename));
    out(result, buffer, size, length);
    return status;
}

int16_t kova_wppse(const char* section, const char* entry, const char* cipher, const char* pstring,
                   const char* filename) {
    // A null pstring goes on as the empty string, not as the one-byte string that kova_wpps()
    // passes.
    return kova::WPPSE(in(section), in(entry), in(cipher), in(pstring), in(filename));
}

void kova_get_next_str(const char* source, const char* delim, char* buffer, size_t size,
                       size_t* length) {
    out(kova::getNextStr(in(source), in(delim)), buffer, size, length);
}

int16_t kova_get_next_int(const char* source, const char* delim) {
    return kova::getNextInt(in(source), in(delim));
}

void kova_get_next_entry(const char* source, char* name, size_t name_size, size_t* name_length,
                         char* value, size_t value_size, size_t* value_length) {
    std::string rest;
    // The call fills rest, so it has to come before both copies. Each buffer is then cut by its
    // own size, and each length tells the full size of its part.
    const std::string entryName = kova::getNextEntry(in(source), rest);
    out(entryName, name, name_size, name_length);
    out(rest, value, value_size, value_length);
}

// kova_set_block_lengths and kova_get_block_lengths are defined beside the lengths, in
// library/settings.cpp.

void kova_set_read_ahead_length(size_t length) {
    kova::fileio::setReadAheadLength(length);
}

size_t kova_read_ahead_length(void) {
    return kova::fileio::readAheadLength();
}

int16_t kova_set_durability(int level) {
    kova::detail::clearError();
    // level serves as an index below, so it must lie within the table; anything else leaves the
    // setting alone and records an illegal function call.
    if (level < 0 || std::size_t(level) >= std::size(kova::durabilityLevels)) {
        kova::detail::recordError(kova::detail::err::illegalFunctionCall);
        return 0;
    }
    kova::setDurability(kova::durabilityLevels[level].level);
    return -1;
}

int kova_durability(void) {
    return durabilityConstant(kova::durability());
}

void kova_set_lock_timeout(int32_t milliseconds) {
    kova::setLockTimeout(milliseconds);
}

int32_t kova_lock_timeout(void) {
    return kova::lockTimeout();
}

int16_t kova_set_code_page(int page) {
    kova::detail::clearError();
    // Only these two pages pass, which is why the choice below can take everything but KOVA_UTF8
    // as code page 437.
    if (page != KOVA_CP437 && page != KOVA_UTF8) {
        kova::detail::recordError(kova::detail::err::illegalFunctionCall);
        return 0;
    }
    kova::setCodePage(page == KOVA_UTF8 ? kova::CodePage::utf8 : kova::CodePage::cp437);
    return -1;
}

int kova_code_page(void) {
    return kova::codePage() == kova::CodePage::utf8 ? KOVA_UTF8 : KOVA_CP437;
}

} // extern "C"
