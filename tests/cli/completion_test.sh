#!/usr/bin/env bash
# The bash completion of kova against the built command: each case is the line typed up to
# the cursor and the replies, joined by "|".
#   completion_test.sh COMPLETION KOVA
set -u
source "$(realpath "$1")"
kova=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
printf '[App]\r\nName=x\r\nNumber=2\r\n[My Section]\r\nKey=1\r\n[a:b]\r\nz=1\r\n' >app.ini
cp -- app.ini -dash.ini
printf '[\xc3\xa9t\xc3\xa9]\r\nk=1\r\n' >summer.ini
printf '\0\0\0\0\0\0\0\0' >app.ini-journal # an idle journal, as a durable write leaves it
failures=0
expect() {
    COMP_LINE=$1 COMP_POINT=${#1} COMPREPLY=()
    _kova "$kova"
    local got
    got=$(IFS='|' && echo "${COMPREPLY[*]}")
    if [[ $got != "$2" ]]; then
        echo "'$1': got '$got', wanted '$2'"
        ((++failures))
    fi
}
# Commands and options, as kova --help lists them.
expect "kova " "get|names|set|del|merge"
expect "kova s" "set"
expect "kova get --enc" "--encoding"
expect "kova get app.ini --lock" "--lock-timeout"
expect "kova get -" "$("$kova" --help | grep -oE '^  (-h, )?--[a-z0-9-]+' | sed 's/.*--/--/' | paste -sd'|')"
# Files, then the file's sections and the section's entries, options anywhere between.
expect "kova get app" "app.ini"
expect "kova get app.ini " "App|My\ Section|a:b"
expect "kova get app.ini A" "App"
expect "kova set app.ini my" ""
expect "kova del app.ini My" "My\ Section"
expect "kova get app.ini My\\ Section " "Key"
expect "kova --int get app.ini App N" "Name|Number"
expect "kova get --encoding cp437 app.ini app N" "Name|Number"
expect "kova get app.ini a:" "b"
expect "kova get -- -dash.ini A" "App"
# The options that change how names match go along to the reading of the file.
expect "kova get --encoding utf8 summer.ini $(printf '\xc3\x89T\xc3\x89') " "k"
expect "kova get --encoding=utf8 summer.ini $(printf '\xc3\x89T\xc3\x89') " "k"
expect "kova get --encoding=cp437 summer.ini $(printf '\xc3\x89T\xc3\x89') " ""
# A value of an option is not a name; a file option's value is a file.
expect "kova get app.ini App --default " ""
expect "kova get --cipher-file app" "app.ini"
# A missing file and a section past the entry give nothing; nothing is written.
expect "kova get missing.ini " ""
expect "kova get app.ini App Name " ""
cmp -s -- app.ini -dash.ini || { echo "app.ini changed"; ((++failures)); }
[[ $(ls) == $'-dash.ini\napp.ini\napp.ini-journal\nsummer.ini' ]] || { echo "files made: $(ls)"; ((++failures)); }
exit $((failures != 0))
