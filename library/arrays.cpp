// Arrays kept as one entry string, the elements joined by a delimiter. The readers are a
// single read of GPPS followed by the tokenizers; the writers build the entry string and
// make a single write of WPPS.
#include "library/common.h"
#include "library/kovad_internal.h"

#include <kova/kovad.h>

#include <algorithm>

namespace kova {
namespace {

using detail::Status;

constexpr int maxIndex = 32767;

// Items in text: one more than the matches of delim, each search resuming one character
// after the start of the last match. An empty delim gives one item.
int itemCount(const std::string& text, const std::string& delim) {
    if (delim.empty()) return 1;
    int count = 1;
    for (auto at = text.find(delim); at != std::string::npos; at = text.find(delim, at + 1))
        ++count;
    return count;
}

enum class Sizing { Redimension, KeepBounds };

// Makes the array ready for count elements from its lower bound on, and sets filled to how
// many can be filled; a failure means the reader must stop with 0.
template <typename T>
Status prepare(BoundedArray<T>& array, int count, Sizing sizing, int& filled) {
    filled = 0;
    if (sizing == Sizing::KeepBounds) {
        filled = std::min(count, static_cast<int>(array.size()));
        return detail::status::ok;
    }
    const int upper = array.lbound() + count - 1;
    if (count > maxIndex || upper > maxIndex) return detail::err::overflow;
    // No items (a listing of a missing section) leaves the array with no elements.
    if (!array.redimension(upper)) return detail::err::subscriptOutOfRange;
    filled = count;
    return detail::status::ok;
}

template <typename T> std::int16_t indexAt(const BoundedArray<T>& array, int offset) {
    return static_cast<std::int16_t>(array.lbound() + offset);
}

// The readers' common frame: the read of GPPS, the array sized for what it returned, then
// fill(source, element) for each element, source being the text for the first and "" for
// every later one, as the tokenizers take them. The error recorded is the last failure of
// any step, not only of the last one. A dynamic reader re-dimensions; a static array must
// keep its bounds, so it is refused.
template <typename T, typename Fill>
std::int16_t readArray(const std::string& section, const std::string& entry,
                       const std::string& delim, const std::string& defaultText,
                       BoundedArray<T>& array, const std::string& filename, Sizing sizing,
                       Fill fill) {
    detail::clearError();
    if (sizing == Sizing::Redimension && array.isStatic()) {
        detail::recordError(detail::err::subscriptOutOfRange);
        return 0;
    }
    std::string text;
    std::int16_t lines = 0;
    Status failure = detail::readString(section, entry, defaultText, text, filename, lines);
    if (text.empty()) {
        detail::recordError(failure);
        return 0;
    }
    int filled = 0;
    if (auto refused =
            prepare(array, entry.empty() ? lines : itemCount(text, delim), sizing, filled)) {
        detail::recordError(refused);
        return 0;
    }
    std::string source = text;
    for (int i = 0; i < filled; ++i) {
        if (auto stepFailure = fill(source, array[indexAt(array, i)])) failure = stepFailure;
        source.clear();
    }
    detail::recordError(failure);
    return static_cast<std::int16_t>(filled);
}

std::int16_t readStrings(const std::string& section, const std::string& entry,
                         const std::string& delim, BoundedArray<std::string>& array,
                         const std::string& filename, Sizing sizing) {
    const bool listing = entry.empty();
    return readArray(section, entry, delim, delim, array, filename, sizing,
                     [&](const std::string& source, std::string& element) {
                         if (!listing) {
                             element = detail::nextStr(source, delim);
                         } else if (!delim.empty()) {
                             element = detail::nextStr(source, "\r");
                         } else {
                             detail::nextEntry(source, element);
                         }
                         return detail::status::ok;
                     });
}

std::int16_t readIntegers(const std::string& section, const std::string& entry,
                          const std::string& delim, BoundedArray<std::int16_t>& array,
                          const std::string& filename, Sizing sizing) {
    const bool listing = entry.empty();
    return readArray(section, entry, delim, "", array, filename, sizing,
                     [&](const std::string& source, std::int16_t& element) -> Status {
                         if (!listing) return detail::nextInt(source, delim, element);
                         // Entry strings convert as they stand, without getNextInt's token
                         // skipping; one out of range keeps the element's value.
                         std::string entryString;
                         detail::nextEntry(source, entryString);
                         const auto value = detail::convertInteger(entryString);
                         if (!value) return detail::err::overflow;
                         element = *value;
                         return detail::status::ok;
                     });
}

template <typename T, typename TextOf>
std::int16_t writeArray(const std::string& section, const std::string& entry,
                        const std::string& delim, const BoundedArray<T>& array,
                        const std::string& filename, TextOf textOf) {
    detail::clearError();
    if (section.empty() || entry.empty() || delim.empty() || filename.empty()) return 0;
    if (detail::beginsWithSemicolon(section) || detail::beginsWithSemicolon(entry)) return 0;
    if (!array.hasElements()) {
        detail::recordError(detail::err::subscriptOutOfRange);
        return 0;
    }
    std::string text;
    for (int index = array.lbound(); index <= array.ubound(); ++index) {
        if ((index != array.lbound() && !detail::appendLimited(text, delim)) ||
            !detail::appendLimited(text, textOf(array[static_cast<std::int16_t>(index)]))) {
            detail::recordError(detail::err::outOfStringSpace);
            return 0;
        }
    }
    std::int16_t result = 0;
    detail::recordError(detail::writeString(section, entry, text, filename, result));
    return result;
}

} // namespace

std::int16_t WPPSA(const std::string& section, const std::string& entry, const std::string& delim,
                   const BoundedArray<std::string>& array, const std::string& filename) {
    return writeArray(section, entry, delim, array, filename,
                      [](const std::string& element) -> const std::string& { return element; });
}

std::int16_t WPPIA(const std::string& section, const std::string& entry, const std::string& delim,
                   const BoundedArray<std::int16_t>& array, const std::string& filename) {
    return writeArray(section, entry, delim, array, filename, detail::integerText);
}

std::int16_t GPPSAD(const std::string& section, const std::string& entry, const std::string& delim,
                    BoundedArray<std::string>& array, const std::string& filename) {
    return readStrings(section, entry, delim, array, filename, Sizing::Redimension);
}

std::int16_t GPPSAS(const std::string& section, const std::string& entry, const std::string& delim,
                    BoundedArray<std::string>& array, const std::string& filename) {
    return readStrings(section, entry, delim, array, filename, Sizing::KeepBounds);
}

std::int16_t GPPIAD(const std::string& section, const std::string& entry, const std::string& delim,
                    BoundedArray<std::int16_t>& array, const std::string& filename) {
    return readIntegers(section, entry, delim, array, filename, Sizing::Redimension);
}

std::int16_t GPPIAS(const std::string& section, const std::string& entry, const std::string& delim,
                    BoundedArray<std::int16_t>& array, const std::string& filename) {
    return readIntegers(section, entry, delim, array, filename, Sizing::KeepBounds);
}

} // namespace kova
