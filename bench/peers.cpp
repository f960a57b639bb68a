/*
 * Turns the build's feature macros into two lists. Korvane is always in the first; inih and
 * SimpleIni each land either there or, as a line giving the reason, in the second, never in both.
 */
#include "peers.h"

namespace kova_bench {

std::vector<Peer> availablePeers() {
    std::vector<Peer> peers{korvanePeer()};
#ifdef KOVA_BENCH_HAVE_INIH
    peers.push_back(inihPeer());
#endif
#ifdef KOVA_BENCH_HAVE_SIMPLEINI
    peers.push_back(simpleIniPeer());
#endif
    return peers;
}

std::vector<std::string> skippedPeers() {
    std::vector<std::string> skipped;
#ifndef KOVA_BENCH_HAVE_INIH
    skipped.push_back("inih skipped: ini.h or libinih not found (Debian: libinih-dev)");
#endif
#ifndef KOVA_BENCH_HAVE_SIMPLEINI
    skipped.push_back(
        "SimpleIni skipped: SimpleIni.h or libsimpleini not found (Debian: libsimpleini-dev)");
#endif
    return skipped;
}

} // namespace kova_bench
