/*
 * Keeps the calling thread's error flag, folds bytes to upper case and converts between entry text
 * and 16-bit integers. A public call clears the flag together with the file layer's reason, and a
 * failure recorded later sets the flag for errorFlag() and errorReason() to report. Folding looks
 * bytes up in one of two constant tables, chosen by the code page setting. Integer conversion
 * gathers decimal digits and a power of ten, then rounds on the digit string, so no floating point
 * takes part.
 */
#include "library/common.h"

#include <array>
#include <kova/kovad.h>

namespace kova {
namespace {
thread_local std::int16_t flag = 0;
} // namespace

std::int16_t errorFlag() {
    return flag;
}
int errorReason() {
    // Zero and the -1 of "nothing to erase" are no failures of the file layer, so a reason left
    // there is not reported with them.
    return flag > 0 ? fileio::lastReason() : 0;
}

namespace detail {

void clearError() {
    flag = 0;
    // Cleared along with the flag, or an old reason could be reported with a new error.
    fileio::clearReason();
}
void recordError(Status number) {
    if (number != status::ok) flag = number;
}

const char* errorText(std::int16_t number) {
    struct Row {
        std::int16_t number;
        const char* text;
    };
#define KOVA_ERROR_ROW(number, name, text) Row{number, text},
    // The rows expand from the same KOVA_ERRORS list as the constants in err, so a new error needs
    // an entry only there.
    static constexpr Row rows[] = {KOVA_ERRORS(KOVA_ERROR_ROW)};
#undef KOVA_ERROR_ROW
    for (const Row& row : rows)
        if (row.number == number) return row.text;
    return "Unknown error";
}

namespace {

constexpr std::array<unsigned char, 256> makeUpperTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c);
    // Both later loops overwrite the identity filled in first, so every byte they do not name
    // folds to itself.
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = static_cast<unsigned char>(c - 'a' + 'A');
    constexpr unsigned char accented[][2] = {
        {129, 154}, {130, 144}, {131, 182}, {132, 142}, {133, 183}, {134, 143}, {135, 128},
        {136, 210}, {137, 211}, {138, 212}, {139, 216}, {140, 215}, {141, 222}, {145, 146},
        {147, 226}, {148, 153}, {149, 227}, {150, 234}, {151, 235}, {152, 89},  {155, 157},
        {160, 181}, {161, 214}, {162, 224}, {163, 233}, {164, 165}, {166, 65},  {167, 79},
        {198, 199}, {228, 229}, {231, 232}, {236, 237}};
    for (const auto& pair : accented)
        table[pair[0]] = pair[1];
    return table;
}

constexpr std::array<unsigned char, 256> upperTable = makeUpperTable();

constexpr std::array<unsigned char, 256> makeAsciiUpperTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return table;
}

constexpr std::array<unsigned char, 256> asciiUpperTable = makeAsciiUpperTable();

bool isIgnoredInNumber(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Walks the text the way the conversion reads it, skipping the ignored bytes.
class NumberReader {
  public:
    // Skipping here and after each advance keeps pos_ on a byte that counts or at the end, so "1 2
    // 3" reads as 123. The reader holds only a view; the text must outlive it.
    explicit NumberReader(std::string_view text) : text_(text) { skip(); }
    bool atEnd() const { return pos_ >= text_.size(); }
    // The NUL at the end is no sign, digit, point or exponent mark, so the reading loops stop
    // there without a check of their own.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }
    void advance() {
        ++pos_;
        skip();
    }

  private:
    void skip() {
        while (pos_ < text_.size() && isIgnoredInNumber(text_[pos_]))
            ++pos_;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

unsigned char upperByte(unsigned char c, bool utf8) {
    return utf8 ? asciiUpperTable[c] : upperTable[c];
}

std::string upperCase(std::string_view text, unsigned char previous) {
    const bool utf8 = foldsUtf8();
    std::string result(text);
    for (auto& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(upperByteAfter(previous, byte, utf8));
        // Keeps the byte as read, for the pair rule of upperByteAfter(): under UTF-8, C3 A9
        // becomes C3 89.
        previous = byte;
    }
    return result;
}

std::string integerText(std::int16_t value) {
    std::string digits = std::to_string(value);
    return value < 0 ? digits : " " + digits;
}

std::optional<std::int16_t> convertInteger(std::string_view text) {
    NumberReader in(text);
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
        negative = in.peek() == '-';
        in.advance();
    }
    // All significant digits, integer and fraction part together, and the power of ten
    // that scales them: value = digits * 10^scale.
    std::string digits;
    long scale = 0;
    while (isDigit(in.peek())) {
        // Leading zeros are dropped so that the length of digits measures the size of the number:
        // "0000012" leaves "12" and passes the limit of six digits below.
        if (!digits.empty() || in.peek() != '0') digits += in.peek();
        in.advance();
    }
    if (in.peek() == '.') {
        in.advance();
        while (isDigit(in.peek())) {
            if (!digits.empty() || in.peek() != '0') digits += in.peek();
            // Counts dropped zeros too: "0.05" gives digits "5" and scale -2.
            --scale;
            in.advance();
        }
    }
    const char marker = static_cast<char>(upperByte(static_cast<unsigned char>(in.peek())));
    if (marker == 'E' || marker == 'D') {
        in.advance();
        bool negativeExponent = false;
        if (in.peek() == '+' || in.peek() == '-') {
            negativeExponent = in.peek() == '-';
            in.advance();
        }
        long exponent = 0;
        while (isDigit(in.peek())) {
            // Stops growing once it reaches a million, so it stays below ten million and cannot
            // overflow a long; the remaining digits are still consumed.
            if (exponent < 1'000'000) exponent = exponent * 10 + (in.peek() - '0');
            in.advance();
        }
        scale += negativeExponent ? -exponent : exponent;
    }

    // Must come before the scaling, or "0E9" would be refused as too long instead of giving 0.
    if (digits.empty()) return std::int16_t{0};

    // Split digits * 10^scale into its whole part and the fraction that rounding looks at.
    std::string whole;
    std::string fraction;
    if (scale >= 0) {
        // The first digit is not zero, so more than six digits means at least 1000000, far out of
        // range. Checking before the zeros are appended also keeps a huge exponent from building a
        // huge string.
        if (digits.size() + static_cast<std::size_t>(scale) > 6) return std::nullopt;
        whole = digits + std::string(static_cast<std::size_t>(scale), '0');
    } else {
        const auto fractionLength = static_cast<std::size_t>(-scale);
        if (fractionLength > digits.size()) return std::int16_t{0}; // below 0.1
        if (fractionLength == digits.size()) {
            fraction = digits;
        } else {
            whole = digits.substr(0, digits.size() - fractionLength);
            fraction = digits.substr(digits.size() - fractionLength);
        }
        if (whole.size() > 6) return std::nullopt;
    }

    long magnitude = whole.empty() ? 0 : std::stol(whole);
    if (!fraction.empty()) {
        // For a fraction of one digit the search starts past its end and finds nothing, which
        // rightly counts as a zero rest.
        const bool restIsZero = fraction.find_first_not_of('0', 1) == std::string::npos;
        // Only an exact half looks at whether the whole part is odd: 2.5 gives 2, 3.5 gives 4,
        // 2.51 gives 3. The sign is applied afterwards, so -3.5 gives -4.
        if (fraction[0] > '5' || (fraction[0] == '5' && !restIsZero))
            ++magnitude;
        else if (fraction[0] == '5' && magnitude % 2 != 0)
            ++magnitude;
    }
    const long value = negative ? -magnitude : magnitude;
    // Tested after rounding, which can cross the limit: 32767.5 rounds to 32768 and gives no
    // value, while -32768.5 rounds to -32768 and passes.
    if (value < -32768 || value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

bool appendLimited(std::string& target, std::string_view more) {
    if (target.size() + more.size() > maxStringLength) return false;
    target.append(more);
    return true;
}

} // namespace detail
} // namespace kova
