// What every test that touches files shares: a directory of the test's own, and
// whole-file reading and writing (bytes taken as they stand).
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kovatest {

// The whole file, or nullopt when there is none to read.
inline std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool fileExists(const std::filesystem::path& path) {
    return std::filesystem::exists(path);
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory under parent (the system's temporary directory when parent is empty,
// created when missing), named prefix plus a unique suffix. With Enter::yes it is the current
// directory while it lives, so that the code under test finds its files ("test.ini",
// "kovademo.ini") there. On destruction the old current directory comes back, and the directory is
// removed with everything in it, even after a test took its write permission away.
class TempDirectory {
  public:
    enum class Enter { no, yes };

    explicit TempDirectory(std::string_view prefix, Enter enter = Enter::no,
                           const std::filesystem::path& parent = {}) {
        const std::filesystem::path base =
            parent.empty() ? std::filesystem::temp_directory_path() : parent;
        std::filesystem::create_directories(base);
        std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), pattern);
        path_ = pattern;
        if (enter == Enter::yes) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~TempDirectory() {
        std::error_code ignored;
        if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

} // namespace kovatest
