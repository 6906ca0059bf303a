#!/bin/sh
# Throughput of the whole formatter on large documents, side by side with its yardsticks.
#
# usage: bench/morl_throughput.sh [-b baseline] [-k kinds] path/to/morl [megabytes] [runs]
#
#   -b baseline  another build of morl to race against (a build of an older revision, kept
#                outside the tree); it reads the same input with the same library
#   -k kinds     which inputs, of man, ms and plain (default "man ms plain")
#
# The inputs, about `megabytes` MB each (default 14), made in a temporary directory and removed
# at the end:
#   man    installed manual pages that define nothing of their own and that morl formats without
#          a message (see manpages in inputs.sh), about 2 MB of them, repeated
#   ms     a generated paper for -ms (see mspaper in inputs.sh)
#   plain  generated filled text with no requests at all
# Each ends with a .tm line; every run of morl and of the baseline must reach it.
#
# The contenders, each run `runs` times (default 5) in turn on standard input, output thrown
# away, LC_ALL=C and TERM=dumb, fonts as overstrikes (the default of all of them):
#   morl           path/to/morl with -man, -ms or nothing, the shipped library next to this
#                  script unless MORLLIB is set
#   baseline       the -b build, the same way
#   mandoc         mandoc -Tascii -man, on man only, where installed
#   system         the system's own manual formatter, as a black box behind the manual viewer:
#                  man -l - with MANPAGER=cat and MANWIDTH=80, where man is installed; on man and
#                  on plain (which it fills like any text outside a macro), not on ms, which the
#                  viewer cannot ask for
# It prints the median time of each, its throughput in MB/s of input, and how many times
# faster morl is than it (the median of the ratios of runs made one after the other).
#
# Needs a POSIX shell, awk and gzip; bash gives the finer clock (see timing.sh). Keep
# `megabytes` below about 100: the page numbers and heading counters of a paper are 16-bit.
set -eu

usage="usage: $0 [-b baseline] [-k kinds] path/to/morl [megabytes] [runs]"
baseline=
kinds="man ms plain"
while getopts b:k: opt; do
    case $opt in
    b) baseline=$OPTARG ;;
    k) kinds=$OPTARG ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
morl=$1
megabytes=${2:-14}
runs=${3:-5}
for prog in "$morl" $baseline; do
    [ -x "$prog" ] || { echo "$0: $prog is not an executable" >&2; exit 1; }
done

here=$(cd "$(dirname "$0")" && pwd)
MORLLIB=${MORLLIB:-$here/../lib}
TERM=dumb
LC_ALL=C
export MORLLIB TERM LC_ALL
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
timelog=$tmp/times
. "$here/inputs.sh"
. "$here/timing.sh"

mb() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1048576 }'; }

echo "median of $runs runs each, in turn; output to /dev/null; fonts as overstrikes"
printf '%-7s %-9s %9s %9s %8s %11s\n' input contender "input MB" seconds "MB/s" "morl faster"
for kind in $kinds; do
    case $kind in
    man)
        manpages "$tmp/pages" 2097152 0 "$morl"
        cat "$tmp/pages"/[0-9]* > "$tmp/block"
        option=-man
        ;;
    ms) mspaper > "$tmp/block"; option=-ms ;;
    plain) plaintext > "$tmp/block"; option= ;;
    *) echo "$0: unknown kind $kind" >&2; exit 2 ;;
    esac
    repeat "$tmp/block" "$megabytes" > "$tmp/input"
    set -- morl end "\"\$morl\" $option"
    [ -n "$baseline" ] && set -- "$@" baseline end "\"\$baseline\" $option"
    [ "$kind" = man ] && command -v mandoc > /dev/null 2>&1 &&
        set -- "$@" mandoc - "mandoc -Tascii -man"
    [ "$kind" != ms ] && command -v man > /dev/null 2>&1 &&
        set -- "$@" system - "MANPAGER=cat MANWIDTH=80 man -l -"
    : > "$timelog"
    race "$runs" "$tmp/input" "$@"
    bytes=$(wc -c < "$tmp/input")
    while [ $# -gt 0 ]; do
        t=$(median "$1")
        if [ "$1" = morl ]; then faster=; else faster="$(ratio morl "$1")x"; fi
        printf '%-7s %-9s %9s %9.3f %8s %11s\n' "$kind" "$1" "$(mb "$bytes")" "$t" \
            "$(mbps "$bytes" "$t")" "$faster"
        shift 3
    done
    if [ "$kind" = man ]; then echo "        (man: $npages installed pages, repeated)"; fi
done
