// GPPS, GPPI, WPPS and WPPI against the in-memory model of profile_model.h: a fixed-seed
// random sequence of calls runs on a real file and on the model side by side, and after
// every call the results, the return buffer, the error flag and the whole file must agree.
// Each sequence runs with every block length (block boundaries are where block-wise editing
// breaks) and without a held file, with one held throughout, and with holding switched on
// and off between calls.
#include "tests/library/profile_fixture.h"
#include "tests/support/test_tier.h"
#include "tests/library/model_calls.h"
#include "library/readcache.h"

#include <cstdint>
#include <random>
#include <sstream>

using namespace kova;
using namespace kovatest;
using namespace kovatest::model;

namespace {

const std::string fileName = "test.ini";
// Named by some calls while test.ini is held: they must work on test.ini and never create it.
const std::string otherName = "other.ini";

// Files the sequences start from. The last sections of the files the writer makes end with
// an empty line; these also have none, bare LF or bare CR line ends, no last CR LF, comments,
// a "[" in an entry string, entry lines before the first header and odd headers.
struct Start {
    const char* name;
    std::optional<std::string> bytes; // nullopt: no file at all
};
const Start starts[] = {
    {"missing", std::nullopt},
    {"empty", ""},
    {"bareLf", "[alpha]\nk=1\n[Beta]\nK=2\n"},
    {"noFinalCrLf", "[Alpha]\r\nk=1\r\nm=2"},
    {"comments", "; top\r\n[ALPHA]\r\n;k=c\r\nk=1\r\n\r\n;[beta]\r\n[beta]\r\nM=x[y\r\n"
                 "key=3\r\n\r\n"},
    {"noEmptyLines", "[a]\r\nk=1\r\n[b]\r\nm=2\r\nn[x=3\r\n[gamma]\r\nkey=v"},
    {"entriesBeforeHeader", "k=0\r\n\r\n[Gamma]\r\nm=1\r\nK[=2\r\n\r\n[alpha]\r\nK=a=b\r\n\r\n"},
    {"accented", "[\x81"
                 "ber]\r\n\x84=1\r\n\r\n[A]\r\n\r\n"},
    // UTF-8: [Bär] and [Bår], one entry ä, and a C3 at the end of the file.
    {"utf8", "[B\xC3\xA4r]\r\n\xC3\xA4=1\r\n\r\n[B\xC3\xA5r]\r\nk=\xC3\xB7\r\n\r\n\xC3"},
    // The two bytes after a "]" count as its CR LF whatever they are.
    {"oddHeaders", "[alpha] ; note\r\nk=1\r\n[beta]x[gamma]\r\nm=2\r\n[a]"},
    {"bareCr", "[alpha]\rk=1\r\r\n[beta]\r\nm=1\rKEY=2\r\n"},
    {"headerOnly", "[Gamma]"},
    // A header text at byte 2, and a "[" in a header line's trailing text.
    {"headerAtByteTwo", ";[alpha] is below\r\n[alpha]\r\nk=1\r\n\r\n[b]\r\n"},
    {"bracketAfterHeader", "[a] ; see [beta]\r\nk=1\r\n\r\n[beta]\r\nm=2\r\n"},
    // A header text inside an entry string, which erasing its section must not bare.
    {"headerInValue", "[a]\r\nk=v[beta]\r\nm=1\r\n\r\n[b]\r\nn=2\r\n"},
    {"oneByte", ";"},
};

// Names in mixed case, accented pairs of code page 850 (129/154 and 132/142), a letter
// Names in mixed case, accented pairs of code page 850 (129/154 and 132/142), a letter
// whose capital is not plain A (160), Latin-1 letters and signs in UTF-8, and now and then a
// blank or a ";" that keeps a name from matching or makes it refused, or a line end, a "]"
// in a section name, an "=" or a leading "[" in an entry name, which the writer refuses.
// Entry strings hold now and then what the writer does not check, a "[" or an "=", and what
// it refuses: a CR, an LF, or a CR LF that would add lines and even a header.
// clang-format off
const char* const sections[] = {"alpha", "Alpha", "ALPHA", "beta", "BETA", "Gamma", "gamma",
                                "a", "A", "\x81" "ber", "\x9A" "BER", "\xA0", "b",
                                "B\xC3\xA4r", "B\xC3\x84R", "b\xC3\xA5R"};
const char* const rareSections[] = {" alpha", ";alpha", "alpha ", "alpha]", "a\r\n[b",
                                    "a[b"};
const char* const entries[] = {"k", "K", "key", "KEY", "Key", "m", "M", "\x84", "\x8E", "n",
                               "\xC3\xA4", "\xC3\x84", "\xC3\xB7", "\xC3\x97"};
const char* const rareEntries[] = {";k", " k", "k ", "ke", "[beta]", "k=1", "k\r\nm", "k[x",
                                   "k]"};
const char* const values[] = {"", "1", " 7", "-3", "2.5", "abc", "x[y", "[", "a=b", "Q", "\x81",
                              "99999", "a\rb", "=", "v;w", "[beta]", " ", "0", "a longer value",
                              "1\r\nk=2", "x\r\n[Beta]\r\nm=3", "\r\n", "a\nb"};
const char* const defaults[] = {"", "d", "default"};
// clang-format on

enum class Hold { never, always, switching };
struct HoldCase {
    const char* name;
    Hold hold;
    std::uint32_t seed;
    CodePage page = CodePage::cp437;
    // The coarse clock seen ten seconds ahead, so that every read that holds the whole file
    // keeps it and the next read of an unchanged file answers from it (detail/readcache.h).
    // Sound only where every change is this thread's, through the one name (each write
    // drops what was kept for it) and the start files are dropped too: unheld sequences.
    bool clockAhead = false;
};
void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.name;
}
const HoldCase holdCases[] = {
    {"Unheld", Hold::never, 0x5eed0001},
    {"Held", Hold::always, 0x5eed0002},
    {"Switching", Hold::switching, 0x5eed0003},
    {"Utf8Unheld", Hold::never, 0x5eed0004, CodePage::utf8},
    {"Utf8Switching", Hold::switching, 0x5eed0005, CodePage::utf8},
    {"UnheldKept", Hold::never, 0x5eed0006, CodePage::cp437, true},
};

int clockAhead(struct timespec* now) {
    const int result = kova::fileio::realSystemCalls().coarseClock(now);
    now->tv_sec += 10;
    return result;
}

class Generator {
  public:
    Generator(std::uint32_t seed, Hold hold) : random_(seed), hold_(hold) {}

    Call next(bool held) {
        Call op{};
        op.filename = fileName;
        const unsigned roll = pick(100);
        if (hold_ == Hold::switching && roll < 4) {
            op.kind = !held ? Kind::hold : roll < 2 ? Kind::release : Kind::holdAgain;
            op.filename = op.kind == Kind::hold ? " test.ini " : "TEST.INI";
            return op;
        }
        op.kind = roll < 25   ? Kind::readEntry
                  : roll < 33 ? Kind::listSection
                  : roll < 37 ? Kind::sectionNames
                  : roll < 43 ? Kind::readInt
                  : roll < 75 ? Kind::write
                  : roll < 85 ? Kind::eraseEntry
                  : roll < 90 ? Kind::eraseSection
                              : Kind::writeInt;
        op.section = pick(20) == 0 ? any(rareSections) : any(sections);
        op.entry = pick(20) == 0 ? any(rareEntries) : any(entries);
        switch (op.kind) {
        case Kind::readEntry:
            op.text = any(defaults);
            break;
        case Kind::listSection:
            op.entry = "";
            op.text = any(defaults);
            break;
        case Kind::sectionNames:
            op.section = "";
            op.text = any(defaults);
            break;
        case Kind::readInt:
        case Kind::writeInt:
            op.number = std::int16_t(int(pick(201)) - 100);
            if (op.kind == Kind::writeInt && pick(10) == 0) op.entry = pick(2) ? "" : nul;
            break;
        case Kind::write:
            op.text = pick(8) == 0 ? std::string(pick(70), 'v') : std::string(any(values));
            if (pick(40) == 0) op.section = "";
            break;
        case Kind::eraseEntry:
            op.text = nul;
            break;
        case Kind::eraseSection:
            op.entry = pick(2) ? "" : nul;
            op.text = any(values);
            break;
        default:
            break;
        }
        // While a file is held, the filename of every call is ignored, an empty one too.
        if (held && pick(4) == 0) op.filename = pick(2) ? otherName : "";
        return op;
    }

  private:
    unsigned pick(unsigned n) { return unsigned(random_() % n); }
    template <std::size_t N> const char* any(const char* const (&from)[N]) {
        return from[pick(unsigned(N))];
    }

    std::mt19937 random_;
    Hold hold_;
};


class ModelAgreement : public BlockTest<HoldCase> {
  protected:
    // One sequence from one start file; false after the first disagreement, which it reports
    // with everything needed to replay it.
    bool runSequence(std::uint32_t seed, const Start& start, int steps) {
        closeProfile();
        kova::detail::readcache::forget(fileName);
        std::filesystem::remove(fileName);
        if (start.bytes) writeFile(fileName, *start.bytes);
        model::Profile profile;
        profile.file = start.bytes;
        const Hold hold = testCase().hold;
        if (hold == Hold::always) {
            std::string name = fileName;
            EXPECT_EQ(openProfile(name), -1);
            profile.openProfile();
        }
        Generator generator(seed, hold);
        for (int step = 1; step <= steps; ++step) {
            const Call op = generator.next(profile.held);
            const std::optional<std::string> before = profile.file;
            const Outcome got = onLibrary(op);
            const Outcome want = onModel(profile, op);
            const std::optional<std::string> after = readFile(fileName);
            const bool same = got.result == want.result && got.buffer == want.buffer &&
                              got.flag == want.flag && after == profile.file &&
                              !std::filesystem::exists(otherName);
            if (!same) {
                ADD_FAILURE() << "seed " << std::hex << seed << std::dec << ", start " << start.name
                              << ", step " << step << ": " << describe(op)
                              << (profile.held ? ", held" : "")
                              << "\n  file before: " << shown(before) << "\n  library: result "
                              << got.result << ", buffer " << literal(got.buffer) << ", flag "
                              << got.flag << ", file " << shown(after)
                              << (std::filesystem::exists(otherName) ? ", other.ini created" : "")
                              << "\n  model:   result " << want.result << ", buffer "
                              << literal(want.buffer) << ", flag " << want.flag << ", file "
                              << shown(profile.file);
                return false;
            }
        }
        return true;
    }
};

// Catches any disagreement with the plain model: a match missed or found across a block
// boundary, a move or cut off by a byte, a stale read-ahead of a held file, a wrong mode,
// layout or listing separator.
TEST_P(ModelAgreement, EveryCallAgreesWithTheModel) {
    const int stepsPerStart = tierCount(100, 25);
    struct PageScope {
        explicit PageScope(CodePage page) { setCodePage(page); }
        ~PageScope() { setCodePage(CodePage::cp437); }
    } page(testCase().page);
    if (testCase().clockAhead) kova::fileio::systemCalls().coarseClock = clockAhead;
    const std::uint64_t answeredBefore = kova::detail::readcache::answeredCount();
    for (std::size_t i = 0; i < std::size(starts); ++i)
        runSequence(testCase().seed + std::uint32_t(i), starts[i], stepsPerStart);
    if (testCase().clockAhead && fileio::readAheadLength() == fileio::defaultReadAheadLength) {
        EXPECT_GT(kova::detail::readcache::answeredCount(), answeredBefore)
            << "no read was answered from memory";
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, ModelAgreement,
                         ::testing::Combine(::testing::ValuesIn(holdCases),
                                            ::testing::ValuesIn(allBlocks())),
                         CaseAndBlocksName());

} // namespace
