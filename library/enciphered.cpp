// Enciphered entries: the entry string is the hex text of the enciphered plain text, so
// all file work is GPPS's and WPPS's.
#include <kova/crypto.h>
#include <kova/kovad.h>

#include "library/common.h"

namespace kova {

std::int16_t WPPSE(const std::string& section, const std::string& entry, const std::string& cipher,
                   const std::string& pstring, const std::string& filename) {
    // The hex text doubles the length; past the string limit nothing is written, rather
    // than an entry that no longer holds the text.
    if (pstring.size() * 2 > detail::maxStringLength) {
        detail::clearError();
        detail::recordError(detail::err::outOfStringSpace);
        return 0;
    }
    return WPPS(section, entry, encipherHex(pstring, cipher), filename);
}

std::int16_t GPPSE(const std::string& section, const std::string& entry,
                   const std::string& defaultText, const std::string& cipher,
                   std::string& returnval, const std::string& filename) {
    if (GPPS(section, entry, defaultText, returnval, filename) == 0) return 0;
    returnval = decipherHex(returnval, cipher);
    return static_cast<std::int16_t>(returnval.size());
}

} // namespace kova
