// Enciphered entries through a real file: what lands in the file and what comes back with
// the right key, a wrong key and no entry at all.
#include "library/common.h"
#include "tests/library/scratch_profile.h"

#include <gtest/gtest.h>
#include <kova/crypto.h>
#include <kova/kovad.h>

namespace {

// The entry string is the hex text, so the file stays plain text; "Hello" under the empty
// key (key text 04A817C0) is 48^30 65^34 6C^41 6C^38 6F^31.
TEST_F(ScratchProfile, EncipheredEntryIsStoredAsHexText) {
    ASSERT_EQ(kova::WPPSE("Private", "Greeting", "", "Hello", file()), -1);
    EXPECT_EQ(read(), "[Private]\r\nGreeting=78512D545E\r\n\r\n");
}

// Catches a reader that returns the stored count (10) instead of the plain text's length.
TEST_F(ScratchProfile, EncipheredEntryRoundTrips) {
    const std::string secret = "Password: swordfish!";
    ASSERT_EQ(kova::WPPSE("Private", "Secret", "Korvane:1", secret, file()), -1);
    std::string value;
    EXPECT_EQ(kova::GPPSE("Private", "Secret", "none", "Korvane:1", value, file()), 20);
    EXPECT_EQ(value, secret);
}

// A wrong key is not detected: same length, other text, and the length as result.
TEST_F(ScratchProfile, WrongKeyGivesOtherTextOfTheSameLength) {
    const std::string secret = "Password: swordfish!";
    ASSERT_EQ(kova::WPPSE("Private", "Secret", "Korvane:1", secret, file()), -1);
    std::string value;
    EXPECT_EQ(kova::GPPSE("Private", "Secret", "none", "Korvane;1", value, file()), 20);
    EXPECT_EQ(value.size(), 20u);
    EXPECT_NE(value, secret);
    for (const char c : value)
        EXPECT_GE(static_cast<unsigned char>(c), 32);
}

// A missing entry gives the default as it stands, not deciphered; an empty entry string
// gives "", not the default.
TEST_F(ScratchProfile, NothingReadGivesDefaultOrEmpty) {
    std::string value = "stale";
    EXPECT_EQ(kova::GPPSE("Private", "Missing", "78", "", value, file()), 0);
    EXPECT_EQ(value, "78");
    ASSERT_EQ(kova::WPPSE("Private", "Blank", "", "", file()), -1);
    EXPECT_EQ(read(), "[Private]\r\nBlank=\r\n\r\n");
    EXPECT_EQ(kova::GPPSE("Private", "Blank", "default", "", value, file()), 0);
    EXPECT_EQ(value, "");
}

// A hand-edited entry with small letters and an odd length still deciphers; the lone last
// digit 5 is 05, and 05 XOR "1"(31) is "4".
TEST_F(ScratchProfile, HandEditedHexTextDeciphers) {
    write("[Private]\r\nGreeting=78512d545\r\n\r\n");
    std::string value;
    EXPECT_EQ(kova::GPPSE("Private", "Greeting", "", "", value, file()), 5);
    EXPECT_EQ(value, "Hell4");
}

// A plain text whose hex text would pass 32767 bytes is refused and the stored entry kept,
// rather than replaced by a truncated or empty one.
TEST_F(ScratchProfile, OverlongPlainTextIsNotWritten) {
    write("[Private]\r\nSecret=78\r\n\r\n");
    EXPECT_EQ(kova::WPPSE("Private", "Secret", "", std::string(16384, 'x'), file()), 0);
    EXPECT_EQ(kova::errorFlag(), kova::detail::err::outOfStringSpace);
    EXPECT_EQ(read(), "[Private]\r\nSecret=78\r\n\r\n");
}

// The names are checked by WPPS and GPPS: a comment name writes and reads nothing.
TEST_F(ScratchProfile, CommentNamesAreRefused) {
    EXPECT_EQ(kova::WPPSE(";Private", "Secret", "", "x", file()), 0);
    EXPECT_FALSE(exists());
    std::string value = "stale";
    EXPECT_EQ(kova::GPPSE("Private", ";Secret", "d", "", value, file()), 0);
    EXPECT_EQ(value, "");
}

} // namespace
