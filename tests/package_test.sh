#!/bin/sh
# The Debian package as a sysop gets it: built with CPack from the build
# tree, unpacked into a scratch root, and its binary, manual page and example
# script run there on the example node.
# Usage: package_test.sh <build directory>
set -eu
LC_ALL=C
export LC_ALL
unset TERM NO_COLOR

# Only a Debian system builds and unpacks the package: skip elsewhere.
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps groff; do
    command -v "$tool" >/dev/null 2>&1 || { echo "package_test: no $tool, skipped"; exit 77; }
done

build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/xferwat-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

fail() {
    printf 'package_test: %s\n' "$*" >&2
    exit 1
}

# The package, written outside the build tree so that runs never meet.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb="$scratch/out/xferwat_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); found: $(ls "$scratch/out")"

field() {
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = xferwat ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture)"
[ "$(field Section)" = mail ] || fail "section $(field Section)"
field Maintainer | grep -q '^[^<]* <[^>]*@[^>]*>$' || fail "maintainer $(field Maintainer)"
field Description | grep -q 'FidoNet' || fail "description $(field Description)"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in ./usr/bin/xferwat ./usr/bin/xferwat-example-node ./usr/share/man/man1/xferwat.1 \
    ./usr/share/doc/xferwat/examples/after-call.sh ./usr/share/doc/xferwat/examples/mail-loop.sh \
    ./usr/share/doc/xferwat/examples/AFTERCAL.BAT; do
    printf '%s\n' "$contents" | grep -qx "$path" || fail "$path is not in the package"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
[ -x "$root/usr/bin/xferwat" ] || fail "the installed binary is not executable"
[ -x "$root/usr/share/doc/xferwat/examples/mail-loop.sh" ] || fail "mail-loop.sh is not executable"
sh -n "$root/usr/share/doc/xferwat/examples/mail-loop.sh" || fail "the installed mail-loop.sh does not parse"

# The manual page renders without a warning.
page="$root/usr/share/man/man1/xferwat.1"
warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "groff: $warnings"
if command -v mandoc >/dev/null 2>&1; then
    mandoc -Tlint -W all "$page" || fail "mandoc -Tlint found the above"
fi

# The installed binary on the example node: a file received incomplete on an
# outbound call, so /A writes the file request and ends with 13.
"$build/examples/make_example_node" "$scratch/node"
status=0
env -i PATH=/usr/bin:/bin LC_ALL=C XFERWAT_DRIVE_C="$scratch/node/c" FD='C:\FD' \
    "$root/usr/bin/xferwat" /A >"$scratch/console" 2>&1 || status=$?
banner=$(printf '\260\260\261\261\262\262 ** XFERWATCH Ver 2.8 \341 04/93,   [h] Help ** \262\262\261\261\260\260')
[ "$(head -n 1 "$scratch/console")" = "$banner" ] || { cat "$scratch/console" >&2; fail "no banner"; }
[ "$status" -eq 13 ] || { cat "$scratch/console" >&2; fail "exit status $status, not 13"; }
[ -f "$scratch/node/c/FD/NETMAIL/2.MSG" ] || fail "no netmail message written"

# The README's demonstration from the package alone: the installed generator
# writes the example node, the installed binary runs on it, and running the
# generator again on a removed directory starts afresh.
for round in 1 2; do
    rm -rf "$scratch/demo"
    status=0
    env -i PATH=/usr/bin:/bin "$root/usr/bin/xferwat-example-node" "$scratch/demo" || status=$?
    [ "$status" -eq 0 ] || fail "xferwat-example-node ended with $status"
    status=0
    env -i PATH=/usr/bin:/bin LC_ALL=C XFERWAT_DRIVE_C="$scratch/demo/c" FD='C:\FD' \
        "$root/usr/bin/xferwat" /A >"$scratch/demo.console" 2>&1 || status=$?
    [ "$status" -eq 13 ] || { cat "$scratch/demo.console" >&2; fail "demonstration round $round: exit status $status"; }
    [ "$(ls "$scratch/demo/c/FD/NETMAIL")" = 2.MSG ] || fail "demonstration round $round: $(ls "$scratch/demo/c/FD/NETMAIL")"
    grep -q 'NODELIST.Z51 !SECRET' "$scratch/demo/c/FD/NETMAIL/2.MSG" || fail "demonstration: no request with the password"
done
status=0
"$root/usr/bin/xferwat-example-node" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "xferwat-example-node without a directory ended with $status"
[ "$("$root/usr/bin/xferwat" --version)" = "xferwat $version" ] || fail "--version says $("$root/usr/bin/xferwat" --version)"

# The installed example script on a fresh node takes the branch of 13.
rm -rf "$scratch/node"
"$build/examples/make_example_node" "$scratch/node"
status=0
env -i PATH=/usr/bin:/bin LC_ALL=C XFERWAT_DRIVE_C="$scratch/node/c" XFERWAT="$root/usr/bin/xferwat" \
    sh "$root/usr/share/doc/xferwat/examples/after-call.sh" >"$scratch/script.out" 2>"$scratch/script.err" ||
    status=$?
[ "$status" -eq 0 ] || { cat "$scratch/script.out" "$scratch/script.err" >&2; fail "after-call.sh ended with $status"; }
[ "$(cat "$scratch/script.err")" = "after-call: file received incomplete, request written" ] ||
    fail "after-call.sh said: $(cat "$scratch/script.err")"
[ -f "$scratch/node/c/FD/NETMAIL/2.MSG" ] || fail "after-call.sh wrote no netmail message"

echo "package_test: $(basename "$deb") installs and runs"
