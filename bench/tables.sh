#!/usr/bin/env bash
# Prints the tables of one `make bench` run in Markdown, ready for BENCHMARKS.md: the run's
# date, core and load, the goals table, the limits, every table of kova_bench, then the peak
# memory that kova_peak measured.
#
#   bench/tables.sh [build-bench/bench-output.txt [build-bench/peak-output.txt]]
set -euo pipefail
output=${1:-build-bench/bench-output.txt}
peak=${2:-build-bench/peak-output.txt}
[[ -r $output ]] || {
    echo "$0: no $output: run make bench first" >&2
    exit 1
}
# Everything kova_bench printed from its medians on (the per-benchmark lines come before).
sed -n '/^Medians of/,$p' "$output"
if [[ -r $peak ]]; then
    echo
    echo "### Peak memory"
    echo
    cat "$peak"
fi
