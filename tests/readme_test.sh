#!/usr/bin/env bash
# The README as a sysop pastes it: every shell block, in order, in one
# session on a copy of the source tree, each on a pseudo-terminal under a
# UTF-8 locale, and what it prints compared with the text block the README
# shows for it. The line above each shell block says whether it runs:
#   <!-- readme_test: run -->                          runs; the next text block is what it prints
#   <!-- readme_test: run, prints the run above -->    the text block before it is what it ends with
#   <!-- readme_test: run where dosbox is installed ... --> runs when dosbox is there
#   <!-- readme_test: skip, <why> -->                  does not run
# A text block shows the lines the run prints, in order; a line "..." stands
# for any number of lines, and without one at the end nothing may follow.
# The session is the sysop's, from an empty home, but for what a test
# cannot do: "dpkg -i" unpacks the package into a scratch root whose /usr
# stands for /usr in the commands, and DOSBox runs headless with a stand-in
# MAILER.BAT that plays one mail session and then the sysop ending the
# mailer. As root the session runs twice: as root, where no sudo is found,
# and as an unprivileged user, whose sudo runs the command itself.
# Usage: readme_test.sh <build directory>
set -euo pipefail
export LC_ALL=C.UTF-8
unset TERM NO_COLOR XFERWAT_DRIVE_C FD

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
command -v script >/dev/null 2>&1 || { echo "readme_test: no script, skipped"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/xferwat-readme-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

fail() {
    printf 'readme_test: %s\n' "$*" >&2
    exit 1
}

# The source tree as a sysop gets it: the files git knows, no build.
tree=$scratch/tree
mkdir -p "$tree"
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -co --exclude-standard -z | tar -c --null -T - -f -) | tar -x -C "$tree"
else
    tar -c -C "$source_dir" --exclude='./build*' -f - . | tar -x -C "$tree"
fi

if [ "$(id -u)" -eq 0 ]; then
    users=root
    if command -v runuser >/dev/null 2>&1; then
        users="root nobody"
        chmod 755 "$scratch"
    fi
else
    users=$(id -un)
fi
# The README's fenced blocks: block.N.sh or block.N.text, and for a shell
# block its mark in block.N.mark; indented blocks lose their indent.
awk -v dir="$scratch" '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    !inside && trim($0) ~ /^```(sh|text)$/ {
        inside = 1; n++; kind = substr(trim($0), 4)
        indent = match($0, /[^ ]/) - 1
        file = dir "/block." n "." kind
        printf "" >file
        if (kind == "sh") print last >(dir "/block." n ".mark")
        next
    }
    inside && trim($0) == "```" { inside = 0; close(file); next }
    inside { print substr($0, indent + 1) >>file; next }
    trim($0) != "" { last = trim($0) }
' "$source_dir/README.md"

# Whether the lines printed ($2) are those shown ($1), "..." standing for any.
shown_is_printed() {
    local -a want got
    mapfile -t want <"$1"
    mapfile -t got <"$2"
    local i=0 j=0 skip=0
    for ((i = 0; i < ${#want[@]}; i++)); do
        if [ "${want[i]}" = ... ]; then
            skip=1
            continue
        fi
        while ((skip && j < ${#got[@]})) && [ "${got[j]}" != "${want[i]}" ]; do
            j=$((j + 1))
        done
        ((j < ${#got[@]})) && [ "${got[j]}" = "${want[i]}" ] || return 1
        j=$((j + 1))
        skip=0
    done
    ((skip || j == ${#got[@]}))
}

# One session of the sysop, in a tree, home and root of its own.
session() {
user=$1
dir=$scratch/$user
mkdir -p "$dir/home" "$dir/root"
cp -a "$tree" "$dir/tree"
cat >"$dir/prelude" <<PRELUDE
export HOME='$dir/home' PATH='$dir/root/usr/bin:/usr/local/bin:/usr/bin:/bin' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
dpkg() {
    if [ "\$1" = -i ] && [ \$# -eq 2 ]; then
        command dpkg -x "\$2" '$dir/root'
    else
        command dpkg "\$@"
    fi
}
PRELUDE
if [ "$user" = root ]; then
    # Root has no sudo here, so that a line that needs it fails.
    echo 'sudo() { echo "sudo: command not found" >&2; return 127; }' >>"$dir/prelude"
else
    echo 'sudo() { "$@"; }' >>"$dir/prelude"
fi
: >"$dir/state"
as_user=
if [ "$user" != "$(id -un)" ]; then
    chown -R "$user" "$dir"
    as_user="runuser -u $user --"
fi
ran=0
last_text=
for ((n = 1; ; n++)); do
    if [ -f "$scratch/block.$n.text" ]; then
        last_text=$scratch/block.$n.text
        continue
    fi
    [ -f "$scratch/block.$n.sh" ] || break
    mark=$(cat "$scratch/block.$n.mark")
    snippet=$(cat "$scratch/block.$n.sh")
    case $mark in
        '<!-- readme_test: skip,'*) echo "readme_test: not run: $snippet"; continue ;;
        '<!-- readme_test: run where dosbox is installed'*)
            command -v dosbox >/dev/null 2>&1 || { echo "readme_test: no dosbox, not run: $snippet"; continue; } ;;
        '<!-- readme_test: run'*) ;;
        *) fail "no readme_test mark above the shell block: $snippet" ;;
    esac
    # The text block that shows what it prints.
    shown=
    case $mark in
        # The build's own lines come first.
        *'prints the run above'*) shown=$scratch/shown.$n; { echo ...; cat "$last_text"; } >"$shown" ;;
        *) [ -f "$scratch/block.$((n + 1)).text" ] && shown=$scratch/block.$((n + 1)).text ;;
    esac
    {
        echo ". '$dir/prelude'; . '$dir/state'"
        printf '%s\n' "$snippet" | sed "s|/usr/share/|$dir/root/usr/share/|g; s|/usr/bin/|$dir/root/usr/bin/|g"
        echo "status=\$?; export -p >'$dir/state'; exit \$status"
    } >"$dir/run.$n"
    # The mailer's batch file of the loop: the node is the sysop's by now.
    case $snippet in
        *mail-loop.sh*)
            printf '%s\r\n' '@ECHO OFF' 'IF EXIST C:\FD\RAN.TXT GOTO ENDED' 'ECHO RAN> C:\FD\RAN.TXT' \
                'ECHO 100> C:\FD\EXITLVL.TXT' 'GOTO END' ':ENDED' 'ECHO 0> C:\FD\EXITLVL.TXT' ':END' >"$dir/home/dos/c/FD/MAILER.BAT" ;;
    esac
    status=0
    (cd "$dir/tree" && timeout 900 $as_user script -qec "bash --noprofile --norc '$dir/run.$n'" /dev/null </dev/null) |
        tr -d '\r' >"$dir/printed.$n" || status=$?
    if [ -n "$shown" ]; then
        shown_is_printed "$shown" "$dir/printed.$n" ||
            { cat "$dir/printed.$n" >&2; fail "this does not print what the README shows: $snippet"; }
    fi
    [ "$status" -eq 0 ] || { cat "$dir/printed.$n" >&2; fail "ended with $status: $snippet"; }
    ran=$((ran + 1))
    echo "readme_test: as shown, as $user: $snippet"
done
[ "$ran" -ge 5 ] || fail "only $ran shell blocks of the README ran"

# What the sysop's steps left on the node: one request from after-call.sh,
# and one more for each session of the loop.
ls "$dir/home/dos/c/FD/NETMAIL" | grep -qx 2.MSG || fail "no request on the sysop's node: $(ls "$dir/home/dos/c/FD/NETMAIL")"
}
for user in $users; do
    session "$user"
done
echo "readme_test: every shell block of the README runs as it says"
