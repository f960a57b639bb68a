// Calls every core function of the installed library once and checks its result.
#include <kova/kovad.h>

#include <cstdio>
#include <string>

namespace {
int failures = 0;

// Prints and counts a failure instead of stopping, so one run reports every failed check and main
// turns the count into the exit code.
void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("failed: %s\n", what);
        ++failures;
    }
}
} // namespace

int main() {
    check(kova::WPPS("Animals", "First", "armadillo", "consumer.ini") == -1, "WPPS");
    check(kova::WPPI("Main", "Port", 7, "consumer.ini") == -1, "WPPI");
    std::string buffer;
    // Written as Animals/First and found as animals/first, so lookup ignores case; 9 is the length
    // of armadillo.
    check(kova::GPPS("animals", "first", "", buffer, "consumer.ini") == 9 && buffer == "armadillo",
          "GPPS");
    check(kova::GPPI("Main", "Port", 0, "consumer.ini") == 7, "GPPI");
    std::string name = " consumer.ini ";
    check(kova::openProfile(name) == -1 && name == "consumer.ini", "openProfile");
    // The held consumer.ini answers although other.ini is named. An empty section asks for the
    // section names, and the result is their count, 2, not a length.
    check(kova::GPPS("", "", "", buffer, "other.ini") == 2 && buffer == "Animals\rMain\r",
          "GPPS on the held file");
    check(kova::closeProfile() == -1, "closeProfile");
    check(kova::closeProfile() == 0 && kova::errorFlag() == 0, "errorFlag");
    check(kova::WPPS("Animals", "Missing", std::string(1, '\0'), "consumer.ini") == 0 &&
              kova::errorFlag() == -1,
          "errorFlag after erasing a missing entry");
    std::remove("consumer.ini");
    return failures == 0 ? 0 : 1;
}
