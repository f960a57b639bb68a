#!/usr/bin/env bash
# Installs the Debian packages that a goal needs and this machine lacks; every package the
# project uses is named once, in the table below.
#
#   scripts/setup.sh GOAL...     GOAL: demo test package bench fuzz ci
#
# As root it runs apt-get update and apt-get install -y; as another user with sudo that works
# (without a password, or with one asked for on this terminal), the same through sudo;
# otherwise it prints the one apt-get line to run as root, and fails. With nothing missing it
# does nothing and says nothing.
set -euo pipefail

# package            goals that need it        why
table='
cmake                demo test package ci      the build
g++                  demo test package ci      the compiler
make                 demo test package ci      the Makefile
libncurses-dev       demo test package ci      the terminal of kovademo
libgtest-dev         test ci                   the tests (GoogleTest)
tmux                 test ci                   the end-to-end tests drive programs in tmux
util-linux           test ci                   setpriv runs the tutorial as nobody under root
e2fsprogs            test ci                   the remount test of the journal makes an ext4 image
pkg-config           test package ci           the package tests build against kova.pc
python3              test ci                   the README Python example, kova JSON output
python3-gi           test ci                   GKeyFile of GLib checks the config dialect
gir1.2-glib-2.0      test ci                   the GLib bindings of python3-gi
dpkg-dev             package ci                dpkg-shlibdeps: the packages dependencies
file                 package ci                CPack tells programs and libraries apart
libbenchmark-dev     bench ci                  the benchmarks (Google Benchmark)
libinih-dev          bench ci                  a peer in the benchmarks
libsimpleini-dev     bench ci                  a peer in the benchmarks
libsqlite3-dev       bench ci                  SQLite, a peer in the benchmarks
crudini              bench ci                  the peer of kova in its benchmark
clang                fuzz ci                   the fuzz target is built with clang++
libclang-rt-14-dev   fuzz ci                   libFuzzer and the sanitizer run-times
'

if (($# == 0)); then
    echo "usage: scripts/setup.sh GOAL... (demo test package bench fuzz ci)" >&2
    exit 2
fi
for goal in "$@"; do
    case $goal in
    demo | test | package | bench | fuzz | ci) ;;
    *)
        echo "scripts/setup.sh: unknown goal '$goal' (demo test package bench fuzz ci)" >&2
        exit 2
        ;;
    esac
done

if ! command -v dpkg-query >/dev/null; then
    echo "scripts/setup.sh: no dpkg here; the build goes on with what this machine has" >&2
    exit 0
fi

missing=()
while read -r package goals; do
    [[ -n $package ]] || continue
    needed=0
    for goal in "$@"; do
        [[ " $goals " == *" $goal "* ]] && needed=1
    done
    ((needed)) || continue
    [[ " ${missing[*]} " == *" $package "* ]] && continue
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done < <(sed -E 's/^([^ ]+) +(([a-z]+ )*[a-z]+)( {2,}.*)?$/\1 \2/' <<<"$table")
((${#missing[@]})) || exit 0

line="apt-get install -y ${missing[*]}"
if ((EUID == 0)); then
    runner=()
elif command -v sudo >/dev/null && { sudo -n true 2>/dev/null || { [[ -t 0 ]] && sudo -v; }; }; then
    runner=(sudo)
else
    echo "Missing Debian packages for '$*'; as root, run: apt-get update && $line" >&2
    exit 1
fi
echo "Installing the missing Debian packages: ${missing[*]}"
"${runner[@]}" apt-get update
"${runner[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
