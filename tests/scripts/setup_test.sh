#!/usr/bin/env bash
# scripts/setup.sh against stand-ins for dpkg-query, apt-get and sudo: what it installs for
# each goal, as root, through sudo and as a user who can do neither.
#   setup_test.sh SETUP_SCRIPT
# The root and the other-user cases need root (setpriv runs the script as nobody); without
# root only the others run.
set -u
setup=$(realpath "$1")
shims=$(mktemp -d)
trap 'rm -rf "$shims"' EXIT
chmod 755 "$shims"
log=$shims/log
# dpkg-query: every package is installed but those in $MISSING.
cat >"$shims/dpkg-query" <<'SHIM'
#!/bin/sh
for package; do :; done
case " $MISSING " in *" $package "*) exit 1 ;; esac
printf 'install ok installed'
SHIM
cat >"$shims/apt-get" <<'SHIM'
#!/bin/sh
echo "$(id -un) apt-get $*" >>"$SHIM_LOG"
SHIM
# sudo: works when $SUDO_WORKS is 1, else refuses as sudo -n does without a password.
cat >"$shims/sudo" <<'SHIM'
#!/bin/sh
[ "$SUDO_WORKS" = 1 ] || exit 1
echo "sudo $*" >>"$SHIM_LOG"
[ "$1" = -n ] && shift
exec "$@"
SHIM
chmod 755 "$shims"/*
failures=0

# run NAME AS MISSING SUDO_WORKS EXPECTED_STATUS EXPECTED_LOG EXPECTED_STDERR GOAL...
run() {
    local name=$1 as=$2 missing=$3 sudo_works=$4 status=$5 want_log=$6 want_err=$7
    shift 7
    : >"$log"
    chmod 666 "$log"
    local prefix=()
    [[ $as == nobody ]] && prefix=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    local err got_status got_log
    err=$("${prefix[@]}" env PATH="$shims:$PATH" MISSING="$missing" SUDO_WORKS="$sudo_works" \
        SHIM_LOG="$log" "$setup" "$@" 2>&1 >/dev/null </dev/null)
    got_status=$?
    got_log=$(cat "$log")
    if [[ $got_status != "$status" || $got_log != "$want_log" || $err != "$want_err" ]]; then
        printf '%s: status %s, log:\n%s\nstderr: %s\n' "$name" "$got_status" "$got_log" "$err"
        ((++failures))
    fi
}

run nothing_missing "$(id -un)" "" 0 0 "" "" test
run unknown_goal "$(id -un)" "" 0 2 "" \
    "scripts/setup.sh: unknown goal 'tests' (demo test package bench fuzz ci)" tests
if ((EUID == 0)); then
    run root_installs root "libgtest-dev tmux" 0 0 \
        "root apt-get update
root apt-get install -y libgtest-dev tmux" "" test
    # make demo needs no GoogleTest and no tmux.
    run demo_without_gtest root "libgtest-dev tmux" 0 0 "" "" demo
    run demo_needs_ncurses root "libncurses-dev libgtest-dev" 0 0 \
        "root apt-get update
root apt-get install -y libncurses-dev" "" demo
    run two_goals_name_each_once root "cmake libbenchmark-dev" 0 0 \
        "root apt-get update
root apt-get install -y cmake libbenchmark-dev" "" demo bench ci
    run through_sudo nobody "tmux" 1 0 \
        "sudo -n true
sudo apt-get update
nobody apt-get update
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y tmux
nobody apt-get install -y tmux" "" test
    run neither_root_nor_sudo nobody "libgtest-dev tmux" 0 1 "" \
        "Missing Debian packages for 'test'; as root, run: apt-get update && apt-get install -y libgtest-dev tmux" test
else
    echo "not root: the root and sudo cases are skipped"
fi
exit $((failures != 0))
