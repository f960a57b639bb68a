// Enciphered entries: the entry string is the hex text of the enciphered plain text, so
// all file work is GPPS's and WPPS's.
#include <kova/crypto.h>
#include <kova/kovad.h>

#include "library/common.h"
#include "library/kovad_internal.h"

namespace kova {

std::int16_t WPPSE(const std::string& section, const std::string& entry, const std::string& cipher,
                   const std::string& pstring, const std::string& filename) {
    detail::clearError();
    // The hex text doubles the length; past the string limit nothing is written, rather
    // than an entry that no longer holds the text.
    if (pstring.size() * 2 > detail::maxStringLength) {
        detail::recordError(detail::err::outOfStringSpace);
        return 0;
    }
    std::int16_t result = 0;
    detail::recordError(
        detail::writeString(section, entry, encipherHex(pstring, cipher), filename, result));
    return result;
}

std::int16_t GPPSE(const std::string& section, const std::string& entry,
                   const std::string& defaultText, const std::string& cipher,
                   std::string& returnval, const std::string& filename) {
    detail::clearError();
    std::int16_t count = 0;
    detail::recordError(detail::readString(section, entry, defaultText, returnval, filename, count));
    if (count == 0) return 0;
    returnval = decipherHex(returnval, cipher);
    return static_cast<std::int16_t>(returnval.size());
}

} // namespace kova
