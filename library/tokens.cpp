// The three tokenizers. Each keeps the rest of its text in a buffer of its own, so they can
// be interleaved with one another, but one tokenizer walks only one text at a time.
#include "library/common.h"
#include "library/kovad_internal.h"

#include <kova/kovad.h>

namespace kova {
namespace {

thread_local std::string strBuffer;
thread_local std::string intBuffer;
thread_local std::string entryBuffer;

// Drops the buffer up to and including the first character of the next delim, or the whole
// buffer when none follows. Resuming one character after the match is what makes
// getNextInt treat its delimiter as a single character.
void dropThroughDelimiter(std::string& buffer, const std::string& delim) {
    const auto at = buffer.find(delim);
    if (at == std::string::npos)
        buffer.clear();
    else
        buffer.erase(0, at + 1);
}

bool startsANumber(const std::string& buffer) {
    const auto first = buffer.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const char c = buffer[first];
    return (c >= '0' && c <= '9') || c == '-';
}

// The integer conversion of text into value, 0 when out of range.
detail::Status convertedInto(const std::string& text, std::int16_t& value) {
    const auto converted = detail::convertInteger(text);
    value = converted.value_or(0);
    return converted ? detail::status::ok : detail::err::overflow;
}

} // namespace

namespace detail {

std::string nextStr(const std::string& source, const std::string& delim) {
    if (!source.empty()) strBuffer = source;
    if (delim.empty()) {
        strBuffer.clear();
        return source;
    }
    const auto at = strBuffer.find(delim);
    std::string piece;
    if (at == std::string::npos) {
        piece.swap(strBuffer);
    } else {
        piece = strBuffer.substr(0, at);
        strBuffer.erase(0, at + delim.size());
    }
    return piece;
}

Status nextInt(const std::string& source, const std::string& delim, std::int16_t& value) {
    if (!source.empty()) intBuffer = source;
    if (delim.empty()) {
        intBuffer.clear();
        return convertedInto(source, value);
    }
    // A token that cannot start a number (a letter, "+", ".", or nothing at all) is passed
    // over, at most one per call.
    if (!startsANumber(intBuffer)) {
        const auto at = intBuffer.find(delim);
        if (at != std::string::npos) intBuffer.erase(0, at + 1);
    }
    const Status failure = convertedInto(intBuffer, value);
    dropThroughDelimiter(intBuffer, delim);
    return failure;
}

std::string nextEntry(const std::string& source, std::string& rbuffer) {
    rbuffer.clear();
    if (!source.empty()) entryBuffer = source;
    const auto cr = entryBuffer.find('\r');
    if (cr == std::string::npos) return "";
    std::string line = entryBuffer.substr(0, cr);
    entryBuffer.erase(0, cr + 1);
    const auto equals = line.find('=');
    if (equals == std::string::npos) return line;
    rbuffer = line.substr(equals + 1);
    line.resize(equals);
    return line;
}

} // namespace detail

std::string getNextStr(const std::string& source, const std::string& delim) {
    detail::clearError();
    return detail::nextStr(source, delim);
}

std::int16_t getNextInt(const std::string& source, const std::string& delim) {
    detail::clearError();
    std::int16_t value = 0;
    detail::recordError(detail::nextInt(source, delim, value));
    return value;
}

std::string getNextEntry(const std::string& source, std::string& rbuffer) {
    detail::clearError();
    return detail::nextEntry(source, rbuffer);
}

} // namespace kova
