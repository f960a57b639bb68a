/*
 * Builds profile files as text, section by section, and streams them to disk until the next
 * section would pass the wanted size. layoutFor fixes names and counts; writeFixture turns that
 * Layout into text through the section builders and a counting Writer and returns it, so a
 * benchmark knows what to ask for without parsing the file. Section numbers seed the random
 * choices, so the content follows from size and shape. The remaining helpers stand apart: an
 * in-place copy, argument reading and a memory measurement in a forked child.
 */
#include "fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace kova_bench {
namespace {

constexpr const char* crlf = "\r\n";
constexpr int listLong = 3000;
constexpr int listShort = 300;
constexpr int entriesPerSection = 10;

// Counts what it writes, so the generator can stop close to the target size.
class Writer {
  public:
    explicit Writer(const std::filesystem::path& file) : out_(std::fopen(file.c_str(), "wb")) {
        if (!out_) throw std::system_error(errno, std::generic_category(), file.string());
        std::setvbuf(out_, nullptr, _IOFBF, 1 << 20);
    }
    ~Writer() {
        if (out_) std::fclose(out_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void put(const std::string& text) {
        if (std::fwrite(text.data(), 1, text.size(), out_) != text.size())
            throw std::runtime_error("cannot write the fixture");
        written_ += text.size();
    }
    void finish() {
        if (std::fclose(out_) != 0) throw std::runtime_error("cannot write the fixture");
        out_ = nullptr;
    }
    std::uint64_t written() const { return written_; }

  private:
    std::FILE* out_;
    std::uint64_t written_ = 0;
};

std::string header(const std::string& name) {
    return "[" + name + "]" + crlf;
}
std::string line(const std::string& name, const std::string& value) {
    return name + "=" + value + crlf;
}

// e0001 .. e3000: short names, so that a listing of 3,000 stays within 32767 bytes.
std::string shortName(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "e%04d", i);
    return name;
}

// Values run from 0 to 96, so a line takes 9 or 10 bytes with its CR LF and a list of 3,000 stays
// below 30,000 bytes. Three of them leave room for filler in a file of 256 KiB.
std::string listSection(const std::string& name, int count) {
    std::string text = header(name);
    for (int i = 1; i <= count; ++i)
        text += line(shortName(i), std::to_string(i % 97));
    return text + crlf;
}

// An ordinary section of 10 entries holding paths, as real configuration files do.
std::string fillerSection(std::uint64_t number) {
    char name[24];
    std::snprintf(name, sizeof name, "Section%07llu", static_cast<unsigned long long>(number));
    std::string text = header(name);
    for (int i = 0; i < entriesPerSection; ++i) {
        char entry[8], value[64];
        std::snprintf(entry, sizeof entry, "Key%02d", i);
        std::snprintf(value, sizeof value, "C:\\Data\\%s\\item-%02d.dat", name, i);
        text += line(entry, value);
    }
    return text + crlf;
}

// A small deterministic generator, so that every run writes the same files.
class Random {
  public:
    // An xorshift state of zero would yield zero for ever; adding 1 gives seed 0 the state 1.
    // Multiplying by an odd constant keeps different seeds apart.
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    int between(int low, int high) { return low + static_cast<int>(next() % (high - low + 1)); }
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) {
        return items[next() % N];
    }

  private:
    std::uint64_t state_;
};

constexpr const char* words[] = {
    "Network", "Display", "Server", "Cache",   "Printer", "Logging", "Backup", "Window",
    "Font",    "Colour",  "User",   "Session", "Proxy",   "Update",  "Audio",  "Keyboard",
    "Retry",   "Timeout", "Max",    "Min",     "Width",   "Height",  "Path",   "Mode",
    "Level",   "Count",   "Enable", "Default", "Recent",  "Startup", "Limit",  "Port",
};

// A hand-kept section: a CamelCase name, a comment, 18 to 22 entries whose lines are 10 to
// 60 characters long, now and then a comment line between them.
std::string configSection(std::uint64_t number) {
    Random random(number);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%07llu", static_cast<unsigned long long>(number));
    std::string text = header(std::string(random.pick(words)) + random.pick(words) + suffix);
    text += std::string("; ") + random.pick(words) + " settings, kept by hand" + crlf;
    const int entries = random.between(18, 22);
    for (int i = 0; i < entries; ++i) {
        if (random.next() % 6 == 0)
            text += std::string(";") + random.pick(words) + " " + random.pick(words) + crlf;
        std::string name = std::string(random.pick(words)) + random.pick(words);
        if (random.next() % 2) name += random.pick(words);
        const int length = random.between(10, 60);
        std::string value;
        while (name.size() + 1 + value.size() < static_cast<std::size_t>(length)) {
            switch (random.next() % 4) {
            case 0:
                value += std::to_string(random.next() % 10000);
                break;
            case 1:
                value += "C:\\Apps\\";
                break;
            case 2:
                value += random.pick(words);
                break;
            default:
                value += ' ';
                break;
            }
        }
        // The loop mostly overshoots and this trims: a name of 9 characters and a length of 30
        // leave 20 for the value. A name too long for the length gives zero or less, hence the
        // signed arithmetic; the value is then a single x.
        value.resize(std::max<int>(1, length - static_cast<int>(name.size()) - 1), 'x');
        text += line(name, value);
    }
    return text + crlf;
}

// The entry to be replaced comes first, so its value starts at byte 14: 9 bytes of [First] with CR
// LF, then 5 of Path=.
std::string firstSection(const Layout& layout) {
    std::string text = header(layout.firstSection);
    text += line(layout.replaceEntry, layout.replaceValue);
    for (int i = 1; i < entriesPerSection; ++i)
        text += line("Option" + std::to_string(i), "value " + std::to_string(i));
    return text + crlf;
}

// The entries that are read stand last, so a search from the top passes everything else first.
// Eight settings, the integer and the string make ten.
std::string lastSection(const Layout& layout) {
    std::string text = header(layout.lastSection);
    for (int i = 1; i < entriesPerSection - 1; ++i)
        text += line("Setting" + std::to_string(i), "value " + std::to_string(i));
    text += line(layout.intEntry, std::to_string(layout.intValue));
    text += line(layout.readEntry, layout.readValue);
    return text + crlf;
}

} // namespace

std::string sizeLabel(std::uint64_t bytes) {
    if (bytes >= GiB && bytes % GiB == 0) return std::to_string(bytes / GiB) + "GiB";
    if (bytes >= MiB && bytes % MiB == 0) return std::to_string(bytes / MiB) + "MiB";
    if (bytes >= KiB && bytes % KiB == 0) return std::to_string(bytes / KiB) + "KiB";
    return std::to_string(bytes) + "B";
}

const char* shapeName(Shape shape) {
    return shape == Shape::dense ? "dense" : "config";
}

Layout layoutFor(std::uint64_t targetBytes) {
    Layout layout;
    if (targetBytes >= roomyBytes) {
        layout.startList = "List3000";
        layout.middleList = "Middle3000";
        layout.endList = "Tail3000";
        layout.listCount = listLong;
        layout.shortListSection = "List300";
        layout.shortListCount = listShort;
    } else {
        // shortListCount stays 0 here, which writeFixture takes as the sign to write no list
        // sections.
        layout.startList = layout.middleList = layout.endList = layout.lastSection;
        layout.listCount = entriesPerSection;
    }
    return layout;
}

Layout writeFixture(const std::filesystem::path& file, std::uint64_t targetBytes, Shape shape) {
    const Layout layout = layoutFor(targetBytes);
    const bool roomy = layout.shortListCount > 0;

    Writer out(file);
    out.put(firstSection(layout));
    if (roomy) {
        out.put(listSection(layout.shortListSection, listShort));
        out.put(listSection(layout.startList, listLong));
    }
    // The end is built before the filler, because the loop must know its size to leave room for
    // it.
    const std::string tail =
        (roomy ? listSection(layout.endList, listLong) : std::string()) + lastSection(layout);
    const std::uint64_t middle = roomy ? targetBytes / 2 : 0;
    bool middleWritten = !roomy;
    // In a dense file of 1 KiB the first section takes 195 bytes and the tail 197. One filler
    // section brings the sum to 832; a second would make 1,272, so the loop stops.
    for (std::uint64_t number = 1;; ++number) {
        if (!middleWritten && out.written() >= middle) {
            out.put(listSection(layout.middleList, listLong));
            middleWritten = true;
        }
        const std::string section =
            shape == Shape::dense ? fillerSection(number) : configSection(number);
        if (out.written() + section.size() + tail.size() > targetBytes) break;
        out.put(section);
    }
    out.put(tail);
    out.finish();
    return layout;
}

void copyFile(const std::filesystem::path& original, const std::filesystem::path& copy,
              bool settle) {
    // Reads errno at the moment of the throw, so the saved value is put back before the last call
    // below.
    const auto fail = [&](const std::filesystem::path& file) {
        throw std::system_error(errno, std::generic_category(), file.string());
    };
    const int from = open(original.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) fail(original);
    const int to = open(copy.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (to < 0) {
        close(from);
        fail(copy);
    }
    struct stat facts {};
    bool ok = fstat(from, &facts) == 0;
    // copy_file_range may copy less than asked, so each turn goes on from done. A result of 0, as
    // when the source has shrunk, must end the loop too, or it would never finish.
    for (off_t done = 0; ok && done < facts.st_size;) {
        off_t in = done, out = done;
        const ssize_t n =
            copy_file_range(from, &in, to, &out, static_cast<std::size_t>(facts.st_size - done), 0);
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ftruncate(to, facts.st_size) == 0 && (!settle || fsync(to) == 0);
    const int error = errno;
    close(from);
    close(to);
    errno = error;
    if (!ok) fail(copy);
}

std::optional<std::uint64_t> peakRequested(int argc, char** argv) {
    bool peak = false;
    std::uint64_t mib = 1024;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--peak") == 0) peak = true;
        if (std::strncmp(argv[i], "--mib=", 6) == 0) mib = std::stoull(argv[i] + 6);
    }
    return peak ? std::optional(mib) : std::nullopt;
}

ChildPeak peakOfChild(const std::function<int()>& job) {
    const pid_t child = fork();
    // _exit runs no exit handlers and leaves stdio buffers inherited from the parent unflushed, so
    // pending output does not appear twice.
    if (child == 0) _exit(job());
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this child alone, where RUSAGE_CHILDREN would give the largest of
    // all children waited for. ru_maxrss is in KiB on Linux.
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
    return {usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

} // namespace kova_bench
