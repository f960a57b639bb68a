// Arrays kept as one entry string, the elements joined by a delimiter. The readers are a
// single GPPS call followed by the tokenizers; the writers build the entry string and make
// a single WPPS call.
#include "library/common.h"

#include <kova/kovad.h>

#include <algorithm>

namespace kova {
namespace {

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

// What the caller gets back in the error flag: the last failure of any step, not only of
// the last one (every tokenizer call clears the flag on entry).
class FailureMemory {
  public:
    void note() {
        if (detail::currentError() != 0) last_ = detail::currentError();
    }
    void restore() const {
        if (last_ != 0) detail::setErrorFlag(last_);
    }

  private:
    std::int16_t last_ = 0;
};

enum class Sizing { Redimension, KeepBounds };

// Makes the array ready for count elements from its lower bound on, and returns how many
// can be filled; a negative value means the reader must stop with 0.
template <typename T> int prepare(BoundedArray<T>& array, int count, Sizing sizing) {
    if (sizing == Sizing::KeepBounds) return std::min(count, static_cast<int>(array.size()));
    const int upper = array.lbound() + count - 1;
    if (count > maxIndex || upper > maxIndex) {
        detail::recordError(detail::err::overflow);
        return -1;
    }
    // No items (a listing of a missing section) leaves the array with no elements.
    if (!array.redimension(upper)) {
        detail::recordError(detail::err::subscriptOutOfRange);
        return -1;
    }
    return count;
}

template <typename T> std::int16_t indexAt(const BoundedArray<T>& array, int offset) {
    return static_cast<std::int16_t>(array.lbound() + offset);
}

// The readers' common frame: one GPPS call, the array sized for what it returned, then
// fill(source, element) for each element, source being the text for the first and "" for
// every later one, as the tokenizers take them.
template <typename T, typename Fill>
std::int16_t readArray(const std::string& section, const std::string& entry,
                       const std::string& delim, const std::string& defaultText,
                       BoundedArray<T>& array, const std::string& filename, Sizing sizing,
                       Fill fill) {
    detail::clearError();
    std::string text;
    const std::int16_t lines = GPPS(section, entry, defaultText, text, filename);
    if (text.empty()) return 0;
    FailureMemory failure;
    failure.note();

    const int filled = prepare(array, entry.empty() ? lines : itemCount(text, delim), sizing);
    if (filled < 0) return 0;
    std::string source = text;
    for (int i = 0; i < filled; ++i) {
        fill(source, array[indexAt(array, i)], failure);
        source.clear();
    }
    failure.restore();
    return static_cast<std::int16_t>(filled);
}

std::int16_t readStrings(const std::string& section, const std::string& entry,
                         const std::string& delim, BoundedArray<std::string>& array,
                         const std::string& filename, Sizing sizing) {
    const bool listing = entry.empty();
    return readArray(section, entry, delim, delim, array, filename, sizing,
                     [&](const std::string& source, std::string& element, FailureMemory& failure) {
                         if (!listing) {
                             element = getNextStr(source, delim);
                         } else if (!delim.empty()) {
                             element = getNextStr(source, "\r");
                         } else {
                             getNextEntry(source, element);
                         }
                         failure.note();
                     });
}

std::int16_t readIntegers(const std::string& section, const std::string& entry,
                          const std::string& delim, BoundedArray<std::int16_t>& array,
                          const std::string& filename, Sizing sizing) {
    const bool listing = entry.empty();
    return readArray(section, entry, delim, "", array, filename, sizing,
                     [&](const std::string& source, std::int16_t& element, FailureMemory& failure) {
                         if (!listing) {
                             element = getNextInt(source, delim);
                             failure.note();
                             return;
                         }
                         // Entry strings convert as they stand, without getNextInt's token
                         // skipping; one out of range keeps the element's value.
                         std::string entryString;
                         getNextEntry(source, entryString);
                         failure.note();
                         if (const auto value = detail::convertInteger(entryString))
                             element = *value;
                         failure.note();
                     });
}

// A dynamic reader re-dimensions; a static array must keep its bounds, so it is refused.
template <typename T> bool refusedAsStatic(const BoundedArray<T>& array) {
    if (!array.isStatic()) return false;
    detail::clearError();
    detail::recordError(detail::err::subscriptOutOfRange);
    return true;
}

template <typename T, typename TextOf>
std::int16_t writeArray(const std::string& section, const std::string& entry,
                        const std::string& delim, const BoundedArray<T>& array,
                        const std::string& filename, TextOf textOf) {
    detail::clearError();
    if (section.empty() || entry.empty() || delim.empty() || filename.empty()) return 0;
    if (section.front() == ';' || entry.front() == ';') return 0;
    if (!array.hasElements()) {
        detail::recordError(detail::err::subscriptOutOfRange);
        return 0;
    }
    std::string text;
    for (int index = array.lbound(); index <= array.ubound(); ++index) {
        if (index != array.lbound() && !detail::appendLimited(text, delim)) return 0;
        if (!detail::appendLimited(text, textOf(array[static_cast<std::int16_t>(index)]))) return 0;
    }
    return WPPS(section, entry, text, filename);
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
    if (refusedAsStatic(array)) return 0;
    return readStrings(section, entry, delim, array, filename, Sizing::Redimension);
}

std::int16_t GPPSAS(const std::string& section, const std::string& entry, const std::string& delim,
                    BoundedArray<std::string>& array, const std::string& filename) {
    return readStrings(section, entry, delim, array, filename, Sizing::KeepBounds);
}

std::int16_t GPPIAD(const std::string& section, const std::string& entry, const std::string& delim,
                    BoundedArray<std::int16_t>& array, const std::string& filename) {
    if (refusedAsStatic(array)) return 0;
    return readIntegers(section, entry, delim, array, filename, Sizing::Redimension);
}

std::int16_t GPPIAS(const std::string& section, const std::string& entry, const std::string& delim,
                    BoundedArray<std::int16_t>& array, const std::string& filename) {
    return readIntegers(section, entry, delim, array, filename, Sizing::KeepBounds);
}

} // namespace kova
