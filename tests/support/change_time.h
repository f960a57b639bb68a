// Waiting out the coarse clock's tick after a change of a file.
#pragma once

#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace kovatest {

// Waits until the coarse clock has passed the change time of file. A held file trusts the
// block it read ahead only from then on; a test that must see answers from the block waits
// for it after changing the file.
inline void waitUntilChangeIsPast(const std::string& file) {
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    for (;;) {
        struct timespec tick {};
        clock_gettime(CLOCK_REALTIME_COARSE, &tick);
        if (tick.tv_sec > status.st_ctim.tv_sec ||
            (tick.tv_sec == status.st_ctim.tv_sec && tick.tv_nsec > status.st_ctim.tv_nsec))
            return;
        const struct timespec pause { 0, 500'000 };
        nanosleep(&pause, nullptr);
    }
}

} // namespace kovatest
