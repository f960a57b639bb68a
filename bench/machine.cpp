/*
 * Steadies and describes the machine for a benchmark run. Pinning reads the affinity mask first,
 * takes the caller's core or picks one by comparing two snapshots of /proc/stat, and then narrows
 * the mask to that core. Failures come back as text to print, so the caller can go on with an
 * unpinned run.
 */
#include "machine.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sched.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace kova_bench {
namespace {

// The idle time of each core so far, in the clock ticks of /proc/stat.
std::map<int, unsigned long long> idleTicks() {
    std::map<int, unsigned long long> idle;
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        int cpu = -1;
        // Time spent waiting for I/O counts as idle: "cpu3 100 0 50 800 20" stores 820 for core 3.
        unsigned long long user, nice, system, idleNow, iowait;
        if (std::sscanf(line.c_str(), "cpu%d %llu %llu %llu %llu %llu", &cpu, &user, &nice, &system,
                        &idleNow, &iowait) == 6)
            idle[cpu] = idleNow + iowait;
    }
    return idle;
}

int idlestAllowed(const cpu_set_t& allowed) {
    const auto before = idleTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto after = idleTicks();
    int best = -1;
    unsigned long long most = 0;
    for (const auto& [cpu, ticks] : after) {
        if (cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) continue;
        const auto was = before.find(cpu);
        const unsigned long long idle = was == before.end() ? 0 : ticks - was->second;
        // The test best < 0 lets a core with no idle ticks be chosen when no other is better; on a
        // tie the lowest number stays, as the map is ordered.
        if (best < 0 || idle > most) {
            best = cpu;
            most = idle;
        }
    }
    return best;
}

} // namespace

std::string pinToOneCore(int cpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return std::string("not pinned: sched_getaffinity: ") + std::strerror(errno);
    // This stays -1 when no allowed core was found in /proc/stat, which the check below then
    // reports.
    if (cpu < 0) cpu = idlestAllowed(allowed);
    if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed))
        return "not pinned: core " + std::to_string(cpu) + " is not one this process may use";
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // Pid 0 means the calling thread: threads it starts afterwards inherit the mask, those already
    // running keep theirs.
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        return std::string("not pinned: sched_setaffinity: ") + std::strerror(errno);
    return "pinned to core " + std::to_string(cpu) + " (of " + std::to_string(CPU_COUNT(&allowed)) +
           " allowed)";
}

std::string loadAverageText() {
    double load[3] = {-1, -1, -1};
    if (getloadavg(load, 3) != 3) return "load average unknown";
    char text[128];
    std::snprintf(text, sizeof text,
                  "load average %.2f / %.2f / %.2f (1, 5, 15 minutes) on %ld cores", load[0],
                  load[1], load[2], sysconf(_SC_NPROCESSORS_ONLN));
    return text;
}

} // namespace kova_bench
