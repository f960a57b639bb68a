// kova_stress: kills a running WPPS with SIGKILL at random moments and counts torn files.
//
//   kova_stress [--mib=N] [--kills=K] [--durability=durable|consistent|none] [--dir=PATH]
//               [--seed=S]
//
// Lays down a profile file of N MiB (default 100) whose first section is followed by the
// whole rest of the file, and for each kind of write (insert, grow, shrink, erase an entry,
// erase a section, append, equal-length replace): times one whole run, then K times (default
// 200) copies the file afresh, starts the write in a child process, kills it with SIGKILL
// after a random delay within that time, makes one read (which rolls a journal back) and
// compares the file with the old and the new one. A file that is neither is torn. The
// output is one row per kind: kills, how many left the old file, the new file, a torn file,
// and how many children had finished before the kill came.
//
// Not part of the test suite: it takes minutes. `make stress` builds and runs it.
#include <kova/kovad.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Whether a journal that a call could roll back stands at path: anything but a regular file
// too short for a journal's 56-byte header (an idle journal, which durable writes keep, is
// 8 bytes) or not beginning with a journal's magic (one made idle whose cut did not happen).
bool liveJournal(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error || !fs::exists(status)) return false;
    if (!fs::is_regular_file(status)) return true;
    char magic[7] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::read(fd, magic, sizeof magic) == ssize_t(sizeof magic);
    if (fd >= 0) close(fd);
    return read && fs::file_size(path, error) >= 56 && std::memcmp(magic, "KOVAJNL", 7) == 0;
}
using Clock = std::chrono::steady_clock;

struct Options {
    std::uint64_t mib = 100;
    int kills = 200;
    kova::Durability durability = kova::Durability::durable;
    std::string durabilityName = "durable";
    fs::path dir = fs::temp_directory_path();
    unsigned seed = 1;
};

struct Kind {
    const char* name;
    std::string section;
    std::string entry;
    std::string pstring;
};

const std::string nul(1, '\0');

std::vector<Kind> kinds() {
    return {
        {"insert", "A", "new", "an inserted entry"},
        {"grow", "A", "x", std::string(200, 'g')},
        {"shrink", "A", "x", "s"},
        {"erase entry", "A", "x", nul},
        {"erase section", "A", "", ""},
        {"append", "New", "k", "appended"},
        {"equal-length", "A", "x", std::string(40, 'E')},
    };
}

// The file: [A] with x (40 bytes of value) and y, then [B] holding the rest, then [Z].
void generate(const fs::path& path, std::uint64_t bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot create " + path.string());
    std::string head = "[A]\r\nx=" + std::string(40, 'v') + "\r\ny=2\r\n\r\n[B]\r\n";
    std::fwrite(head.data(), 1, head.size(), out);
    std::uint64_t written = head.size();
    std::string block;
    for (std::uint64_t i = 0; written < bytes; ++i) {
        block +=
            "entry" + std::to_string(i) + "=a value of some length, " + std::to_string(i) + "\r\n";
        if (block.size() > (1 << 20)) {
            std::fwrite(block.data(), 1, block.size(), out);
            written += block.size();
            block.clear();
        }
    }
    block += "\r\n[Z]\r\nz=last\r\n\r\n";
    std::fwrite(block.data(), 1, block.size(), out);
    std::fclose(out);
}

// A fresh copy; with sync, on the disk before the write starts, so that a durable write's
// fsync does not pay for the copy.
void copyFile(const fs::path& from, const fs::path& to, bool sync) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    if (!sync) return;
    const int fd = open(to.c_str(), O_RDWR);
    fsync(fd);
    close(fd);
}

// A fast checksum of the whole file, and its length.
std::pair<std::uint64_t, std::uint64_t> fingerprint(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return {0, 0};
    std::vector<char> buffer(1 << 20);
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    std::uint64_t length = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        std::size_t i = 0;
        for (; i + 8 <= std::size_t(n); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, buffer.data() + i, 8);
            hash = ((hash << 5 | hash >> 59) ^ word) * 0x9E3779B97F4A7C15ULL;
        }
        for (; i < std::size_t(n); ++i)
            hash = ((hash << 5 | hash >> 59) ^ static_cast<unsigned char>(buffer[i])) *
                   0x9E3779B97F4A7C15ULL;
        length += std::uint64_t(n);
    }
    close(fd);
    return {hash, length};
}

pid_t startWrite(const Kind& kind, const fs::path& file, kova::Durability durability) {
    const pid_t child = fork();
    if (child == 0) {
        kova::setDurability(durability);
        _exit(kova::WPPS(kind.section, kind.entry, kind.pstring, file.string()) == -1 ? 0 : 1);
    }
    return child;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            const std::string prefix = std::string(name) + "=";
            return arg.rfind(prefix, 0) == 0 ? argv[i] + prefix.size() : nullptr;
        };
        if (const char* v = value("--mib"))
            options.mib = std::stoull(v);
        else if (const char* v = value("--kills"))
            options.kills = std::stoi(v);
        else if (const char* v = value("--dir"))
            options.dir = v;
        else if (const char* v = value("--seed"))
            options.seed = unsigned(std::stoul(v));
        else if (const char* v = value("--durability")) {
            options.durabilityName = v;
            if (options.durabilityName == "durable")
                options.durability = kova::Durability::durable;
            else if (options.durabilityName == "consistent")
                options.durability = kova::Durability::consistent;
            else if (options.durabilityName == "none")
                options.durability = kova::Durability::none;
            else
                throw std::runtime_error("unknown durability " + options.durabilityName);
        } else {
            throw std::runtime_error("unknown argument " + arg);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) try {
    const Options options = parse(argc, argv);
    kova::setDurability(options.durability);
    const fs::path work = options.dir / ("kova-stress-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path pristine = work / "pristine.ini";
    const fs::path file = work / "app.ini";
    const fs::path journal = work / "app.ini-journal";
    generate(pristine, options.mib << 20);
    const auto old = fingerprint(pristine);
    std::mt19937 random(options.seed);
    const bool sync = options.durability == kova::Durability::durable;

    std::cout << "kova_stress: " << options.mib << " MiB file, " << options.kills
              << " kills per kind of write, durability " << options.durabilityName << "\n";
    std::printf("%-14s %8s %6s %6s %6s %6s %9s\n", "write", "run ms", "kills", "old", "new", "torn",
                "finished");
    int tornTotal = 0;
    for (const Kind& kind : kinds()) {
        // One whole run: its time and the new file.
        copyFile(pristine, file, sync);
        const auto begin = Clock::now();
        int status = 0;
        waitpid(startWrite(kind, file, options.durability), &status, 0);
        const double runMs =
            std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error(std::string("the write failed: ") + kind.name);
        const auto fresh = fingerprint(file);

        int oldFiles = 0, newFiles = 0, torn = 0, finished = 0;
        std::uniform_real_distribution<double> delay(0.0, runMs * 1.1);
        for (int k = 0; k < options.kills; ++k) {
            copyFile(pristine, file, sync);
            fs::remove(journal);
            const pid_t child = startWrite(kind, file, options.durability);
            usleep(useconds_t(delay(random) * 1000));
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            finished += WIFEXITED(status);
            std::string buffer;
            kova::GPPS("Z", "z", "", buffer, file.string()); // rolls back
            const auto now = fingerprint(file);
            const bool leftJournal = liveJournal(journal);
            if (now == old && !leftJournal)
                ++oldFiles;
            else if (now == fresh && !leftJournal)
                ++newFiles;
            else
                ++torn;
        }
        tornTotal += torn;
        std::printf("%-14s %8.1f %6d %6d %6d %6d %9d\n", kind.name, runMs, options.kills, oldFiles,
                    newFiles, torn, finished);
        std::fflush(stdout);
    }
    fs::remove_all(work);
    std::cout << "torn files: " << tornTotal << "\n";
    return tornTotal == 0 ? 0 : 1;
} catch (const std::exception& error) {
    std::cerr << "kova_stress: " << error.what() << "\n";
    return 2;
}
