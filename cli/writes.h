// What set, del and merge share around their writes: the checks of --existing and the
// report of --verbose, made under the one lock of a batch so that no other process can
// write between the check and the write, or between the write and its fingerprint.
#pragma once

#include "cli/arguments.h"
#include "cli/fingerprint.h"

#include <optional>
#include <string>

namespace kova::cli {

// Whether the held file has the section, and the entry (when entry is given); nullopt
// when the file cannot be read (the error flag tells why).
std::optional<bool> holds(const std::string& section, const std::string* entry);

// "no entry E in section [S]", or "no section [S]" when the section is missing too, for the
// level of --existing that failed; nullopt when what the level asks for exists, or the file
// cannot be read (failed set).
std::optional<std::string> missingFor(Existing level, const std::string& section,
                                      const std::string* entry, bool& failed);

class WriteRun {
  public:
    // The file is held when it exists. A batch begins when batch is asked, or the file
    // exists and --existing or --verbose needs the lock held throughout.
    WriteRun(const Arguments& a, bool exists, bool batch);
    ~WriteRun();
    WriteRun(const WriteRun&) = delete;
    WriteRun& operator=(const WriteRun&) = delete;

    // 0 when the writes may go on, else the status (the line written).
    int begin();
    // Commits the batch, lets go of the file and says for --verbose whether the file
    // changed: 0, or the status of a failure (its line ending in commitFailure).
    int end(const std::string& commitFailure = "");
    // Abandons the batch, if one runs.
    void abandon();
    // The failure of a write or a read made in the run, from the library's error flag; the
    // batch abandoned first, so that its lock is not taken for another process's.
    int writeFailed(const std::string& where = "");
    int readFailed();
    bool batched() const { return batch_; }

  private:
    const Arguments& a_;
    bool exists_;
    bool batch_;
    bool running_ = false;
    std::optional<Fingerprint> before_;
};

} // namespace kova::cli
