// kova::Profile: what each member makes of the classic call's result and error flag.
#include "tests/support/temp_directory.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <kova/kovad.h>
#include <kova/profile.h>
#include <string>
#include <vector>

using namespace kova;
using kovatest::readFile;
using kovatest::writeFile;

namespace {

class ProfileFace : public ::testing::Test {
  protected:
    void TearDown() override { closeProfile(); }
    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
    kovatest::TempDirectory dir_{"kova-profile"};
    std::string file_ = path("app.ini");
    Profile ini_{file_, Dialect::classic};
};

const std::string sample = "[Main]\r\n"
                           "Port= 8080\r\n"
                           "Empty=\r\n"
                           "Path=C:\\a=b\r\n"
                           ";Comment=no\r\n"
                           "Huge=70000\r\n"
                           "Word=abc\r\n"
                           "\r\n"
                           "[Other]\r\n"
                           "One=1\r\n";

// An empty entry string is a value, not a missing entry: the missing default must be one
// that no entry string can equal.
TEST_F(ProfileFace, GetTellsMissingFromEmpty) {
    writeFile(file_, sample);
    std::error_code error;
    EXPECT_EQ(ini_.get("main", "PATH", error), "C:\\a=b");
    EXPECT_EQ(ini_.get("Main", "Empty", error), "");
    EXPECT_FALSE(error);
    for (const auto& [section, entry] : std::vector<std::pair<std::string, std::string>>{
             {"Main", "Nothing"}, {"Nowhere", "Port"}, {"Main", "Comment"}}) {
        EXPECT_EQ(ini_.get(section, entry, error), std::nullopt) << section << "/" << entry;
        EXPECT_FALSE(error);
    }
    EXPECT_EQ(Profile(path("missing.ini"), Dialect::classic).get("Main", "Port", error), std::nullopt);
    EXPECT_FALSE(error);
    EXPECT_FALSE(std::filesystem::exists(path("missing.ini")));
    EXPECT_EQ(ini_.get("Main", "Nothing", "fallback"), "fallback");
    EXPECT_EQ(ini_.get("Main", "Empty", "fallback"), "");
}

// Arguments are views: a view into a longer text must not pass the rest of that text on.
TEST_F(ProfileFace, ViewsAreCutWhereTheyEnd) {
    writeFile(file_, sample);
    const std::string text = "MainPortWord";
    const std::string_view all = text;
    EXPECT_EQ(ini_.get(all.substr(0, 4), all.substr(4, 4)), " 8080");
    ini_.set(all.substr(0, 4), all.substr(8, 4), all.substr(4, 4));
    EXPECT_EQ(ini_.get("Main", "Word"), "Port");
}

// The integer forms: GPPI's conversion, missing and empty apart from 0, overflow an error.
TEST_F(ProfileFace, GetIntConvertsAndReportsOverflow) {
    writeFile(file_, sample);
    std::error_code error;
    EXPECT_EQ(ini_.getInt("Main", "Port", error), 8080);
    EXPECT_EQ(ini_.getInt("Main", "Word", error), 0);
    EXPECT_EQ(ini_.getInt("Main", "Empty", error), std::nullopt);
    EXPECT_EQ(ini_.getInt("Main", "Nothing", error), std::nullopt);
    EXPECT_FALSE(error);
    EXPECT_EQ(ini_.getInt("Main", "Huge", error), std::nullopt);
    EXPECT_EQ(error, Error::overflow);
    EXPECT_EQ(error.message(), "Overflow");
    EXPECT_EQ(ini_.getInt("Main", "Huge", 5, error), 5);
    EXPECT_EQ(error, Error::overflow);
    EXPECT_EQ(ini_.getInt("Main", "Nothing", 5, error), 5);
    EXPECT_FALSE(error);
}

// Writing creates what is missing and keeps the classic layout; erasing says whether there
// was something to erase, without calling that a failure.
TEST_F(ProfileFace, SetAndErase) {
    ini_.set("Main", "Name", "kova");
    ini_.set("Main", "Port", std::int16_t{-5});
    ini_.set("Other", "One", std::int16_t{1});
    EXPECT_EQ(readFile(file_), "[Main]\r\nName=kova\r\nPort=-5\r\n\r\n[Other]\r\nOne= 1\r\n\r\n");
    std::error_code error;
    EXPECT_TRUE(ini_.erase("Main", "Name", error));
    EXPECT_FALSE(ini_.erase("Main", "Name", error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(ini_.erase("Other", error));
    EXPECT_FALSE(ini_.erase("Other", error));
    EXPECT_FALSE(error);
    EXPECT_EQ(readFile(file_), "[Main]\r\nPort=-5\r\n\r\n");
}

// Listings come back as items, in file order; an entry string keeps its own "=".
TEST_F(ProfileFace, ListingsAreItems) {
    writeFile(file_, sample);
    EXPECT_EQ(ini_.sections(), (std::vector<std::string>{"Main", "Other"}));
    EXPECT_EQ(ini_.names("main"),
              (std::vector<std::string>{"Port", "Empty", "Path", "Huge", "Word"}));
    EXPECT_EQ(ini_.entries("Main"), (std::vector<Entry>{{"Port", " 8080"},
                                                        {"Empty", ""},
                                                        {"Path", "C:\\a=b"},
                                                        {"Huge", "70000"},
                                                        {"Word", "abc"}}));
    EXPECT_EQ(ini_.names("Nowhere"), std::vector<std::string>{});
    EXPECT_EQ(ini_.entries("Nowhere"), std::vector<Entry>{});
    EXPECT_EQ(Profile(path("missing.ini"), Dialect::classic).sections(), std::vector<std::string>{});
}

// Names the classic calls would take in another mode (a listing, an erase) are refused
// before any file is touched.
TEST_F(ProfileFace, NamesThatChangeTheModeAreRefused) {
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::function<void(std::error_code&)> call;
    };
    const std::vector<Case> cases = {
        {"get, empty entry", [&](auto& e) { ini_.get("Main", "", e); }},
        {"get, empty section", [&](auto& e) { ini_.get("", "Port", e); }},
        {"get, comment section", [&](auto& e) { ini_.get(";Main", "Port", e); }},
        {"getInt, empty entry", [&](auto& e) { ini_.getInt("Main", "", e); }},
        {"getInt with fallback, comment entry", [&](auto& e) { ini_.getInt("Main", ";P", 1, e); }},
        {"set, empty entry", [&](auto& e) { ini_.set("Main", "", "x", e); }},
        {"set, NUL entry", [&](auto& e) { ini_.set("Main", nul, "x", e); }},
        {"set, NUL text", [&](auto& e) { ini_.set("Main", "Port", nul, e); }},
        {"set number, empty section", [&](auto& e) { ini_.set("", "Port", std::int16_t{1}, e); }},
        {"erase, empty entry", [&](auto& e) { ini_.erase("Main", "", e); }},
        {"erase, empty section", [&](auto& e) { ini_.erase("", e); }},
        {"names, empty section", [&](auto& e) { ini_.names("", e); }},
        {"entries, comment section", [&](auto& e) { ini_.entries(";x", e); }},
    };
    for (const auto& c : cases) {
        std::error_code error;
        c.call(error);
        EXPECT_EQ(error, Error::illegalFunctionCall) << c.what;
        EXPECT_FALSE(std::filesystem::exists(file_)) << c.what;
    }
}

// A failing write is reported with the library's error number and text, leaves the file as
// it was, and the throwing form throws that same code.
TEST_F(ProfileFace, FailuresCarryTheLibraryErrors) {
    writeFile(file_, sample);
    std::filesystem::permissions(file_, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::group_read);
    std::error_code error;
    ini_.set("Main", "Port", "1", error);
    EXPECT_EQ(error, Error::permissionDenied);
    EXPECT_EQ(error.category().name(), std::string("kova"));
    EXPECT_EQ(error.message(), "Permission denied");
    EXPECT_EQ(readFile(file_), sample);
    try {
        ini_.set("Main", "Port", "1");
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), Error::permissionDenied);
    }

    Profile directory{dir_.path().string(), Dialect::classic};
    directory.set("Main", "Port", std::int16_t{1}, error);
    EXPECT_EQ(error, Error::pathFileAccess);
    EXPECT_EQ(make_error_code(Error::diskFull).message(), "Disk full");
    EXPECT_EQ(make_error_code(Error::nothingToErase).message(), "Nothing to erase");
}

// The face keeps the classic rule that a held file takes the place of every other name.
TEST_F(ProfileFace, HeldFileIsUsed) {
    writeFile(file_, sample);
    std::string name = file_;
    ASSERT_EQ(openProfile(name), -1);
    EXPECT_EQ(Profile(path("other.ini"), Dialect::classic).get("Other", "One"), "1");
    EXPECT_FALSE(std::filesystem::exists(path("other.ini")));
}

// Catches a face whose writes slip past a batch of the thread: abandoned, the batch takes
// them back with it.
TEST_F(ProfileFace, WritesJoinTheThreadsBatch) {
    writeFile(file_, sample);
    std::string name = file_;
    ASSERT_EQ(openProfile(name), -1);
    ASSERT_EQ(beginWrites(), -1);
    ini_.set("Other", "Two", "2");
    EXPECT_TRUE(ini_.erase("Main"));
    EXPECT_EQ(ini_.sections(), std::vector<std::string>{"Other"});
    EXPECT_EQ(abandonWrites(), -1);
    EXPECT_EQ(readFile(file_), sample);
}

} // namespace
