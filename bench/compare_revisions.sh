#!/usr/bin/env bash
# Times the section search of two revisions of the library side by side:
#   bench/compare_revisions.sh BEFORE [AFTER [ROUNDS]]
# BEFORE and AFTER are git revisions (AFTER defaults to the work tree as it stands). Each is
# built in Release into build-bench/revisions/ (a detached worktree for a revision, nothing
# else checked out), and bench/revision_search.cpp of this tree is compiled against each.
# The two programs then run in turn for ROUNDS rounds (default 10), the order alternating,
# on the same files (made once under build-bench/revisions/files); the table gives each
# median and the median of the paired ratios AFTER / BEFORE.
set -euo pipefail
cd "$(dirname "$0")/.."
before=${1:?usage: bench/compare_revisions.sh BEFORE [AFTER [ROUNDS]]}
after=${2:-}
rounds=${3:-10}
top=$PWD
work=$top/build-bench/revisions
mkdir -p "$work/files"
jobs=$(nproc 2>/dev/null || echo 2)

# build NAME REV: the library of REV (or of this tree for "") installed into $work/NAME,
# and the search program linked against it as $work/NAME/search.
build() {
    local name=$1 rev=$2 source=$top
    if [ -n "$rev" ]; then
        source=$work/$name-src
        git worktree remove --force "$source" 2>/dev/null || rm -rf "$source"
        git worktree add --detach "$source" "$rev" > /dev/null
    fi
    cmake -S "$source" -B "$work/$name-build" -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_TESTS=OFF \
        -DKOVA_BUILD_DEMO=OFF -DKOVA_BUILD_CLI=OFF -DKOVA_BUILD_BENCH=OFF > /dev/null
    cmake --build "$work/$name-build" -j "$jobs" > /dev/null
    cmake --install "$work/$name-build" --prefix "$work/$name" > /dev/null
    local lib
    lib=$(find "$work/$name" -name 'libkova.a' | head -1)
    g++ -std=c++20 -O3 -DNDEBUG -I"$work/$name/include" bench/revision_search.cpp "$lib" \
        -lbenchmark -lpthread -o "$work/$name/search"
    if [ -n "$rev" ]; then git worktree remove --force "$source"; fi
}
build before "$before"
build after "$after"

run() { # run NAME: one round's medians as "name<TAB>milliseconds" lines
    KOVA_BENCH_DIR=$work/files "$work/$1/search" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 ~ /_median"$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); print $1 "\t" $3 }'
}
run before > /dev/null # makes the files and warms the page cache
: > "$work/rounds.tsv"
for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then order="before after"; else order="after before"; fi
    for name in $order; do
        run "$name" | sed "s/^/$round\t$name\t/" >> "$work/rounds.tsv"
    done
done
python3 - "$work/rounds.tsv" "${before}" "${after:-work tree}" <<'PY'
import statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
times = {}
for round_, name, job, ms in rows:
    times.setdefault(job, {}).setdefault(round_, {})[name] = float(ms)
print(f"| Job | {sys.argv[2]} | {sys.argv[3]} | ratio (median of {len({r[0] for r in rows})} pairs) |")
print("|---|--:|--:|--:|")
for job, rounds in times.items():
    pairs = [r for r in rounds.values() if "before" in r and "after" in r]
    b = statistics.median(p["before"] for p in pairs)
    a = statistics.median(p["after"] for p in pairs)
    ratio = statistics.median(p["after"] / p["before"] for p in pairs)
    print(f"| {job} | {b:.1f} ms | {a:.1f} ms | {ratio:.2f} |")
PY
