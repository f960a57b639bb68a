// What the enciphered entries do not protect: an attacker who can read the file and knows
// how one value begins recovers the key text, and with it every value written with the same
// key, without ever learning the key itself. The attack below uses nothing but the file's
// text and the known beginning of one value.
#include "tests/library/scratch_profile.h"

#include <gtest/gtest.h>
#include <kova/crypto.h>
#include <kova/kovad.h>

#include <optional>
#include <string>

namespace {

// The bytes behind a stored hex text, two digits each.
std::string bytesOf(const std::string& hex) {
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

bool isKeyTextCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The stored bytes XOR the known beginning give the key text repeated; the key text is its
// shortest period made of upper-case hex digits. Needs a beginning at least as long as the
// key text (at most eleven characters).
std::optional<std::string> recoverKeyText(const std::string& stored, const std::string& known) {
    const std::string bytes = bytesOf(stored);
    std::string stream;
    for (std::size_t i = 0; i < known.size() && i < bytes.size(); ++i)
        stream += static_cast<char>(bytes[i] ^ known[i]);
    for (std::size_t period = 1; period <= stream.size(); ++period) {
        bool fits = true;
        for (std::size_t i = 0; i < stream.size() && fits; ++i)
            fits = isKeyTextCharacter(stream[i]) && stream[i] == stream[i % period];
        if (fits) return stream.substr(0, period);
    }
    return std::nullopt;
}

std::string decipherWith(const std::string& keyText, const std::string& stored) {
    std::string text = bytesOf(stored);
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(text[i] ^ keyText[i % keyText.size()]);
    return text;
}

// The file's own text of an entry, as any reader of the file sees it.
std::string storedText(const std::string& section, const std::string& entry,
                       const std::string& file) {
    std::string stored;
    EXPECT_GT(kova::GPPS(section, entry, "", stored, file), 0) << entry;
    return stored;
}

// Keys whose key texts run from 8 to 11 characters, the longest there is; the known beginning
// is a URL's, 13 characters.
TEST_F(ScratchProfile, KnownBeginningOfOneValueRecoversTheKeyTextAndEveryOtherValue) {
    const std::string url = "postgresql://app@db.internal:5432/orders";
    const std::string password = "correct horse battery staple";
    for (const std::string key : {"", "hunter2", "amber:wind", "Ko&idAXuCy"}) {
        ASSERT_EQ(kova::WPPSE("Database", "Url", key, url, file()), -1);
        ASSERT_EQ(kova::WPPSE("Database", "Password", key, password, file()), -1);

        const auto keyText =
            recoverKeyText(storedText("Database", "Url", file()), "postgresql://");
        ASSERT_TRUE(keyText) << key;
        EXPECT_EQ(*keyText, kova::deriveKeyText(key)) << key;
        EXPECT_EQ(decipherWith(*keyText, storedText("Database", "Password", file())), password)
            << key;
    }
}

} // namespace
