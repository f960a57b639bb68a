#!/usr/bin/env bash
# How much an idle kovademo costs: each program given runs on page 1 in its own 80x25 tmux
# pane, once under each TERM of $TERMS (default tmux-256color), and is left alone; all of
# them are measured side by side in the same 30 s. Wake-ups are the voluntary and
# involuntary context switches of /proc/PID/status over the first 10 s; CPU is user +
# system time over 30 s.
#
#     bench/idle_kovademo.sh build/kovademo [other/kovademo ...]
#     TERMS="tmux-256color xterm vt100" bench/idle_kovademo.sh build/kovademo
set -euo pipefail
(($#)) || { echo "usage: $0 KOVADEMO..." >&2; exit 2; }

work=$(mktemp -d)
socket="$work/socket"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'set -g status off\nset -g default-terminal tmux-256color\n' > "$work/tmux.conf"

pids=()
names=()
i=0
for term in ${TERMS:-tmux-256color}; do
  for program in "$@"; do
    i=$((i + 1))
    names+=("$program ($term)")
    program=$(realpath "$program")
    mkdir "$work/run$i"
    command="cd '$work/run$i' && exec env TERM=$term LC_ALL=C.UTF-8 '$program'"
    if ((i == 1)); then
        tmux -S "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s idle "$command"
    else
        tmux -S "$socket" new-window -t idle "$command"
    fi
    tmux -S "$socket" set -w -t "idle:$((i - 1))" window-size manual
    tmux -S "$socket" resize-window -t "idle:$((i - 1))" -x 80 -y 25
    for _ in $(seq 1 100); do
        tmux -S "$socket" capture-pane -p -t "idle:$((i - 1))" | grep -q ' 1 of 35' && break
        sleep 0.1
    done
    pids+=("$(tmux -S "$socket" display -p -t "idle:$((i - 1))" '#{pane_pid}')")
  done
done
sleep 1 # let start-up settle

switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/status"; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

declare -A s0 s10 t0 t30
for pid in "${pids[@]}"; do s0[$pid]=$(switches "$pid"); t0[$pid]=$(ticks "$pid"); done
sleep 10
for pid in "${pids[@]}"; do s10[$pid]=$(switches "$pid"); done
sleep 20
for pid in "${pids[@]}"; do t30[$pid]=$(ticks "$pid"); done

hz=$(getconf CLK_TCK)
printf '%-48s %16s %12s\n' program "wake-ups per s" "CPU (30 s)"
for i in "${!pids[@]}"; do
    pid=${pids[$i]}
    awk -v name="${names[$i]}" -v s="$((s10[$pid] - s0[$pid]))" -v t="$((t30[$pid] - t0[$pid]))" \
        -v hz="$hz" 'BEGIN { printf "%-48s %16.1f %11.1f%%\n", name, s / 10, 100 * t / hz / 30 }'
done
