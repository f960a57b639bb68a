// What set, del and merge share around their writes: the checks of --existing and the
// report of --verbose, made under the one lock of a batch so that no other process can
// write between the check and the write, or between the write and its fingerprint.
#pragma once

#include "cli/arguments.h"
#include "cli/fingerprint.h"

#include <optional>
#include <string>

namespace kova::cli {

class WriteRun {
  public:
    // The file is held when it exists. A batch begins when batch is asked, or the file
    // exists and --existing or --verbose needs the lock held throughout; never under the
    // Windows dialect, whose writes take no part in a batch.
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
    // section: the section written to, for the words of a refusal (5) that the checks
    // before the write leave to the classic calls alone: a header line that holds a "["
    // after its "]" ends the section inside that line.
    int writeFailed(const std::string& where = "", const std::string* section = nullptr);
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
