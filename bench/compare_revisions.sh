#!/usr/bin/env bash
# Times two revisions of the library side by side:
#   bench/compare_revisions.sh [--per-call] BEFORE [AFTER [ROUNDS]]
# BEFORE and AFTER are git revisions (AFTER defaults to the work tree as it stands). Each is
# built in Release into build-bench/revisions/ (from `git archive` of the revision, nothing
# checked out), and one benchmark of this tree, on the public headers alone, is compiled
# against each: bench/revision_search.cpp (the section search of a 100 MiB file), or with
# --per-call bench/revision_percall.cpp (a read of a small file opened by each call, beside
# its system calls alone and a raw read). The two programs then run in turn for ROUNDS
# rounds (default 10), the order alternating, on the same files (made once under
# build-bench/revisions/files); the table gives each median and the median of the paired
# ratios AFTER / BEFORE, and for --per-call each program's ratio to its own `Calls` row of
# the same size in the same round.
set -euo pipefail
cd "$(dirname "$0")/.."
program=search
if [ "${1:-}" = --per-call ]; then
    program=percall
    shift
fi
before=${1:?usage: bench/compare_revisions.sh [--per-call] BEFORE [AFTER [ROUNDS]]}
after=${2:-}
rounds=${3:-10}
top=$PWD
work=$top/build-bench/revisions
mkdir -p "$work/files"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# build NAME REV: the library of REV (or of this tree for "") installed into $work/NAME,
# and the benchmark linked against it as $work/NAME/$program.
build() {
    local name=$1 rev=$2 source=$top
    if [ -n "$rev" ]; then
        source=$work/$name-src
        rm -rf "$source"
        mkdir -p "$source"
        git archive "$rev" | tar -x -C "$source"
    fi
    cmake -S "$source" -B "$work/$name-build" -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_TESTS=OFF \
        -DKOVA_BUILD_DEMO=OFF -DKOVA_BUILD_CLI=OFF -DKOVA_BUILD_BENCH=OFF > /dev/null
    cmake --build "$work/$name-build" -j "$jobs" > /dev/null
    rm -rf "$work/$name"
    cmake --install "$work/$name-build" --prefix "$work/$name" > /dev/null
    local lib
    lib=$(find "$work/$name" -name 'libkova.a' | head -1)
    g++ -std=c++20 -O3 -DNDEBUG -I"$work/$name/include" "bench/revision_$program.cpp" "$lib" \
        -lbenchmark -lpthread -o "$work/$name/$program"
    if [ -n "$rev" ]; then rm -rf "$source"; fi
}
build before "$before"
build after "$after"

run() { # run NAME: one round's medians as "name<TAB>time" lines
    KOVA_BENCH_DIR=$work/files "$work/$1/$program" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
        awk -F, '$1 ~ /_median"$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); print $1 "\t" $3 "\t" $5 }'
}
run before > /dev/null # makes the files and warms the page cache
: > "$work/rounds.tsv"
for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then order="before after"; else order="after before"; fi
    for name in $order; do
        run "$name" | sed "s/^/$round\t$name\t/" >> "$work/rounds.tsv"
    done
done
python3 - "$work/rounds.tsv" "${before}" "${after:-work tree}" "$program" <<'PY'
import re, statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
times, unit = {}, {}
for round_, name, job, t, u in rows:
    times.setdefault(job, {}).setdefault(round_, {})[name] = float(t)
    unit[job] = u
pairs_of = lambda job: [r for r in times[job].values() if "before" in r and "after" in r]
n = len({r[0] for r in rows})
def own_calls(job):  # Gpps/size:0/real_time -> Calls/size:0/real_time
    return re.sub(r"^[^/]+", "Calls", job)
per_call = sys.argv[4] == "percall"
head = f"| Job | {sys.argv[2]} | {sys.argv[3]} | ratio (median of {n} pairs) |"
rule = "|---|--:|--:|--:|"
if per_call:
    head += f" {sys.argv[2]} ÷ its calls | {sys.argv[3]} ÷ its calls |"
    rule += "--:|--:|"
print(head)
print(rule)
for job in sorted(times):
    pairs = pairs_of(job)
    b = statistics.median(p["before"] for p in pairs)
    a = statistics.median(p["after"] for p in pairs)
    ratio = statistics.median(p["after"] / p["before"] for p in pairs)
    line = f"| {job} | {b:.2f} {unit[job]} | {a:.2f} {unit[job]} | {ratio:.2f} |"
    if per_call:
        calls = times.get(own_calls(job), {})
        for name in ("before", "after"):
            ratios = [times[job][r][name] / calls[r][name] for r in times[job]
                      if name in times[job][r] and r in calls and name in calls[r]]
            line += f" {statistics.median(ratios):.2f} |" if ratios else " — |"
    print(line)
PY
