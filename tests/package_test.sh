#!/bin/sh
# The Debian package as a sysop gets it: built with CPack from the build
# tree, unpacked into a scratch root, and its binary, manual page and example
# script run there on the example node.
# Usage: package_test.sh <build directory>
set -eu
LC_ALL=C
export LC_ALL
unset TERM NO_COLOR

fail() {
    printf 'package_test: %s\n' "$*" >&2
    exit 1
}

# Every line of a text file ends with CR LF.
crlf_only() {
    [ -s "$1" ] && [ "$(tr -cd '\n' <"$1" | wc -c)" -eq "$(grep -c "$(printf '\r')\$" "$1")" ]
}

# The Windows ZIP: package_test.sh --zip <zip>. What a Windows sysop needs
# and nothing written for Linux: text files with CR LF, the manual page in
# Windows words.
if [ "${1:-}" = --zip ]; then
    command -v unzip >/dev/null 2>&1 || { echo "package_test: no unzip, skipped"; exit 77; }
    zip=$2
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/xferwat-zip-XXXXXX")
    trap 'rm -rf "$scratch"' EXIT INT TERM
    unzip -q "$zip" -d "$scratch"
    # The files at the top of the ZIP, no folder around them: README.txt has
    # them unzipped into C:\XFERWAT, which goes on the PATH.
    [ "$(ls "$scratch" | paste -sd' ' -)" = "AFTERCAL.BAT LICENSE.txt README.txt xferwat-example-node.exe xferwat.exe xferwat.txt" ] ||
        fail "the ZIP holds, at its top: $(ls "$scratch")"
    for name in README.txt LICENSE.txt xferwat.txt; do
        crlf_only "$scratch/$name" || fail "$name has lines without CR LF"
    done
    grep -q 'into the folder C:\\XFERWAT' "$scratch/README.txt" || fail "README.txt does not unzip into C:\\XFERWAT"
    grep -q 'SET PATH=%PATH%;C:\\XFERWAT' "$scratch/README.txt" || fail "README.txt does not put C:\\XFERWAT on the PATH"
    grep -q 'Permission is hereby granted' "$scratch/LICENSE.txt" || fail "LICENSE.txt is not the licence"
    grep -q 'SET FD=C:\\FD' "$scratch/README.txt" || fail "README.txt does not set FD"
    grep -q 'CALL AFTERCAL' "$scratch/README.txt" || fail "README.txt does not call AFTERCAL.BAT"
    # Words of Linux and of Debian have no place in the Windows texts.
    for text in README.txt xferwat.txt; do
        for word in 'export ' 'case \$?' '/usr/share' 'dosemu' 'dosbox' 'apt-get' 'SIGTERM' '```' \
            'flock' 'umask' '0600' 'protected_symlinks' 'ulimit' '/dev/null' 'without such a variable does not exist' "host's /"; do
            ! grep -qi -- "$word" "$scratch/$text" || fail "$text speaks of $word"
        done
    done
    grep -q 'IF ERRORLEVEL' "$scratch/xferwat.txt" || fail "xferwat.txt has no batch example"
    # Windows words: a path is a path, and a run ends with an errorlevel.
    ! sed 's/(no host path)//g' "$scratch/xferwat.txt" | grep -qi -e 'host path' -e 'host-path' -e 'exit status' ||
        fail "xferwat.txt speaks of host paths or exit statuses"
    grep -q 'xferwat-example-node C:\\XW-TRY' "$scratch/README.txt" || fail "README.txt does not say how to try the generator"
    echo "package_test: $(basename "$zip") holds the Windows texts"
    exit 0
fi

# Only a Debian system builds and unpacks the package: skip elsewhere.
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps groff objdump file; do
    command -v "$tool" >/dev/null 2>&1 || { echo "package_test: no $tool, skipped"; exit 77; }
done

build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/xferwat-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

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
for path in ./usr/bin/xferwat ./usr/bin/xferwat-example-node ./usr/share/man/man1/xferwat.1.gz \
    ./usr/share/man/man1/xferwat-example-node.1.gz ./usr/share/doc/xferwat/README.md \
    ./usr/share/doc/xferwat/copyright ./usr/share/doc/xferwat/changelog.gz \
    ./usr/share/doc/xferwat/examples/after-call.sh ./usr/share/doc/xferwat/examples/mail-loop.sh \
    ./usr/share/doc/xferwat/examples/AFTERCAL.BAT; do
    printf '%s\n' "$contents" | grep -qx "$path" || fail "$path is not in the package"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
[ -x "$root/usr/bin/xferwat" ] || fail "the installed binary is not executable"
[ -x "$root/usr/share/doc/xferwat/examples/mail-loop.sh" ] || fail "mail-loop.sh is not executable"
sh -n "$root/usr/share/doc/xferwat/examples/mail-loop.sh" || fail "the installed mail-loop.sh does not parse"

# The licence where dpkg keeps it, in Debian's machine-readable form.
copyright="$root/usr/share/doc/xferwat/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright: $(head -n 1 "$copyright")"
grep -qx 'License: Expat' "$copyright" || fail "copyright names no Expat licence"
grep -qx ' Permission is hereby granted, free of charge, to any person obtaining a copy' "$copyright" ||
    fail "copyright lacks the licence text"
[ "$(grep -c '^ \.$' "$copyright")" -ge 2 ] || fail "copyright: the licence's paragraphs are not kept apart"

# Stripped binaries: no symbol table, no debug information.
for binary in "$root"/usr/bin/*; do
    file -b "$binary" | grep -q ', stripped' || fail "$(basename "$binary") is not stripped: $(file -b "$binary")"
done

# The dependencies are those of the libraries the installed binaries load,
# each package once, nothing else.
# Looked up in the host's own library directory: the 32-bit copies of
# libc6-i386 have the same names.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
needed=$(for binary in "$root"/usr/bin/*; do
             objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }'
         done | sort -u | while read -r library; do
             dpkg -S "*/$multiarch/$library" 2>/dev/null | sed -n '1s/:.*//p'
         done | sed 's/:.*//' | sort -u | paste -sd' ' -)
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u | paste -sd' ' -)
[ -n "$needed" ] && [ "$depends" = "$needed" ] || fail "Depends: $(field Depends), the binaries load: $needed"

# Debian's own check of the package, where it is installed: no errors.
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log" >&2; fail "lintian found errors"; }
fi

# The manual pages are compressed as Debian keeps their pages, and render
# without a warning.
for name in xferwat xferwat-example-node; do
    gzip -t "$root/usr/share/man/man1/$name.1.gz" || fail "the manual page of $name is not gzip"
    page="$scratch/$name.1"
    gzip -dc "$root/usr/share/man/man1/$name.1.gz" >"$page"
    warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed on $name.1"
    [ -z "$warnings" ] || fail "groff on $name.1: $warnings"
    if command -v mandoc >/dev/null 2>&1; then
        mandoc -Tlint -W all "$page" || fail "mandoc -Tlint found the above in $name.1"
    fi
done
# The README that the example scripts point to is the source tree's.
cmp -s "$root/usr/share/doc/xferwat/README.md" "$(dirname "$0")/../README.md" || fail "the package's README.md is not the README"

# The installed binary on the example node: a file received incomplete on an
# outbound call, so /A writes the file request and ends with 13.
"$build/examples/make_example_node" "$scratch/node" >/dev/null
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
    env -i PATH=/usr/bin:/bin "$root/usr/bin/xferwat-example-node" "$scratch/demo" >/dev/null || status=$?
    [ "$status" -eq 0 ] || fail "xferwat-example-node ended with $status"
    status=0
    env -i PATH=/usr/bin:/bin LC_ALL=C XFERWAT_DRIVE_C="$scratch/demo/c" FD='C:\FD' \
        "$root/usr/bin/xferwat" /A >"$scratch/demo.console" 2>&1 || status=$?
    [ "$status" -eq 13 ] || { cat "$scratch/demo.console" >&2; fail "demonstration round $round: exit status $status"; }
    [ "$(ls "$scratch/demo/c/FD/NETMAIL")" = 2.MSG ] || fail "demonstration round $round: $(ls "$scratch/demo/c/FD/NETMAIL")"
    grep -q 'NODELIST.Z51 !SECRET' "$scratch/demo/c/FD/NETMAIL/2.MSG" || fail "demonstration: no request with the password"
done
status=0
"$root/usr/bin/xferwat-example-node" >/dev/null 2>"$scratch/usage" || status=$?
[ "$status" -eq 2 ] || fail "xferwat-example-node without a directory ended with $status"
# The generator names itself as it is installed, in its help and its messages.
[ "$(head -n 2 "$scratch/usage" | paste -sd'|' -)" = "xferwat-example-node: no directory|usage: xferwat-example-node [--force] [--address ADDRESS] [--remote ADDRESS]" ] ||
    fail "xferwat-example-node's usage: $(head -n 2 "$scratch/usage")"
"$root/usr/bin/xferwat-example-node" --help | grep -q '^usage: xferwat-example-node ' || fail "--help names another program"
status=0
"$root/usr/bin/xferwat-example-node" "$scratch/demo" >/dev/null 2>"$scratch/refused" || status=$?
[ "$status" -eq 1 ] && grep -q '^xferwat-example-node: .* already holds a node' "$scratch/refused" ||
    fail "the refusal said: $(cat "$scratch/refused")"
[ "$("$root/usr/bin/xferwat" --version)" = "xferwat $version" ] || fail "--version says $("$root/usr/bin/xferwat" --version)"

# The installed example script on a fresh node takes the branch of 13.
rm -rf "$scratch/node"
"$build/examples/make_example_node" "$scratch/node" >/dev/null
status=0
env -i PATH=/usr/bin:/bin LC_ALL=C XFERWAT_DRIVE_C="$scratch/node/c" XFERWAT="$root/usr/bin/xferwat" \
    sh "$root/usr/share/doc/xferwat/examples/after-call.sh" >"$scratch/script.out" 2>"$scratch/script.err" ||
    status=$?
[ "$status" -eq 0 ] || { cat "$scratch/script.out" "$scratch/script.err" >&2; fail "after-call.sh ended with $status"; }
[ "$(cat "$scratch/script.err")" = "after-call: file received incomplete, request written" ] ||
    fail "after-call.sh said: $(cat "$scratch/script.err")"
[ -f "$scratch/node/c/FD/NETMAIL/2.MSG" ] || fail "after-call.sh wrote no netmail message"

echo "package_test: $(basename "$deb") installs and runs"
