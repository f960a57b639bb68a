#!/usr/bin/env bash
# The Debian packages of `make package`, used as they are installed: their control fields,
# no file in two packages, then all four unpacked (dpkg -x) into one scratch root, where the
# installed kova edits a file, its bash completion completes from it, and a C++ program and
# a C program are built against the installed development files, with pkg-config (sysroot
# the scratch root) and with the CMake package, and run.
#   tests/package/check_debs.sh DIRECTORY     (the directory that holds the .deb files)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
debs=$(cd "$1" && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
    echo "check_debs: $*" >&2
    exit 1
}

version=$(dpkg-deb -f "$debs"/libkova1_*.deb Version)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
field() { dpkg-deb -f "$debs/$1_${version}_$arch.deb" "$2"; }
[[ $(field libkova-dev Depends) == *"libkova1 (= $version)"* ]] || fail "libkova-dev does not depend on libkova1"
[[ $(field kovademo Depends) == *libncursesw6* ]] || fail "kovademo does not depend on libncursesw6"
dpkg-deb -I "$debs/libkova1_${version}_$arch.deb" shlibs | grep -qx "libkova 1 libkova1 (>= $version)" ||
    fail "libkova1 has no shlibs"

# Each file in one package only; each package unpacked into the same root.
listing=$root/listing
for package in libkova1 libkova-dev kova kovademo; do
    deb=$debs/${package}_${version}_$arch.deb
    [[ -f $deb ]] || fail "no $deb"
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' >>"$listing"
    dpkg -x "$deb" "$root/fs"
done
duplicates=$(sort "$listing" | uniq -d)
[[ -z $duplicates ]] || fail "files in two packages: $duplicates"
fs=$root/fs
lib=$fs/usr/lib/$multiarch
for file in "$lib/libkova.so.$version" "$lib/libkova.a" "$fs/usr/include/kova/winprofile.h" \
    "$lib/pkgconfig/kova.pc" "$lib/cmake/kova/kovaConfig.cmake" "$fs/usr/bin/kova" \
    "$fs/usr/share/man/man1/kova.1" "$fs/usr/share/bash-completion/completions/kova" \
    "$fs/usr/bin/kovademo"; do
    [[ -f $file ]] || fail "not installed: ${file#"$fs"}"
done
[[ $(readlink "$lib/libkova.so.1") == "libkova.so.$version" && $(readlink "$lib/libkova.so") == libkova.so.1 ]] ||
    fail "libkova.so.1 and libkova.so are not the links"

# The installed command on a file, and its completion from that file.
cd "$root"
printf '[App]\r\nName=Korvane\r\n' >app.ini
"$fs/usr/bin/kova" set app.ini App Port 8080
[[ $("$fs/usr/bin/kova" get app.ini App Name) == Korvane ]] || fail "the installed kova get"
[[ $(cat app.ini) == $'[App]\r\nName=Korvane\r\nPort=8080\r' ]] || fail "the installed kova set"
got=$(bash -c 'source "$1"; COMP_LINE="kova get app.ini App P"; COMP_POINT=${#COMP_LINE}
               _kova "$2"; echo "${COMPREPLY[*]}"' sh \
      "$fs/usr/share/bash-completion/completions/kova" "$fs/usr/bin/kova")
[[ $got == Port ]] || fail "the installed completion gave '$got'"
"$fs/usr/bin/kovademo" --version >/dev/null || fail "the installed kovademo --version"

# Programs built against the unpacked development files, run against the unpacked library.
export PKG_CONFIG_SYSROOT_DIR=$fs PKG_CONFIG_LIBDIR=$lib/pkgconfig
c++ -std=c++20 "$here/consumer.cpp" -o consumer-pc $(pkg-config --cflags --libs kova)
cc -std=c99 "$here/../capi/winprofile_c_test.c" "$here/../capi/winprofile_own_types.c" \
    "$here/../capi/winprofile_no_types.c" -o winprofile-pc $(pkg-config --cflags --libs kova)
cmake -S "$here" -B consumer-cmake -DCMAKE_PREFIX_PATH="$fs/usr" >/dev/null
cmake --build consumer-cmake >/dev/null
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR
mkdir run
(cd run && LD_LIBRARY_PATH=$lib ../consumer-pc) || fail "consumer built with pkg-config"
(cd run && LD_LIBRARY_PATH=$lib ../consumer-cmake/consumer) || fail "consumer built with CMake"
(cd run && ../consumer-cmake/consumer_static) || fail "consumer built with kova::kova_static"
LD_LIBRARY_PATH=$lib ./winprofile-pc run || fail "the Windows face's C test"
LD_LIBRARY_PATH=$lib ldd ./consumer-pc | grep -q "libkova.so.1 => $lib/libkova.so.1" ||
    fail "consumer-pc does not load the unpacked libkova.so.1"
echo "check_debs: libkova1 libkova-dev kova kovademo $version: installed, used and built against"
