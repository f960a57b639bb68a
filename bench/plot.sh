#!/usr/bin/env bash
# Plots time against file size, log-log, from the medians that `kova_bench --kova_data=FILE`
# wrote: one panel for the one-entry read at the end of the file and one for the listing of
# the 3,000 names just before it, a line for Korvane, each peer and the limits.
#
#   bench/plot.sh DATA OUT.svg [SHAPE]
#
# SHAPE is dense (the default) or config. Needs gnuplot (Debian: gnuplot-nox).
set -euo pipefail
if (($# < 2)); then
    echo "usage: $0 DATA OUT.svg [dense|config]" >&2
    exit 2
fi
data=$1
out=$2
shape=${3:-dense}
command -v gnuplot >/dev/null || {
    echo "$0: gnuplot is not installed (Debian: gnuplot-nox)" >&2
    exit 1
}

contenders=(Korvane inih SimpleIni scan read grep)
titles=("Korvane" "inih" "SimpleIni" "tuned scan (limit)" "raw read, 1 MiB aligned" "grep -c -i")
panel() { # job title
    local job=$1 title=$2 plots=() i
    for i in "${!contenders[@]}"; do
        local name=${contenders[$i]}
        grep -q -P "^$job\t$shape\t[^\t]*\t[0-9]+\t$name\t" "$data" || continue
        plots+=("\"< awk -F'\\t' '\$1==\\\"$job\\\" && \$2==\\\"$shape\\\" && \$5==\\\"$name\\\" {print \$4, \$6}' $data | sort -n\" using 1:2 with linespoints title \"${titles[$i]}\"")
    done
    local IFS=,
    printf 'set title "%s (%s files)"\nplot %s\n' "$title" "$shape" "${plots[*]}"
}

gnuplot <<GNUPLOT
set encoding utf8
set terminal svg size 1100,480 dynamic noenhanced font "sans,12"
set output "$out"
set logscale xy
set grid
set key top left Left reverse
set xlabel "file size"
set ylabel "time per call"
set format x "%.0s %cB"
set format y "%.0s %cs"
set multiplot layout 1,2
$(panel ReadEntry "Read one entry in the last section")
$(panel ListEnd "List the names of the section before the last (3,000; 10 below 256 KiB)")
unset multiplot
GNUPLOT
echo "wrote $out"
