#!/bin/sh
# Peak memory of the formatter at 1 MB and at 100 MB of input: it should not grow with the input.
#
# usage: bench/morl_memory.sh [-b baseline] [-k kinds] path/to/morl [small] [large]
#
# The same three inputs as morl_throughput.sh (man: installed manual pages repeated; ms: a
# generated paper; plain: filled text), made at `small` and at `large` MB (default 1 and 100)
# in a temporary directory and removed at the end, are each formatted once by morl (and by the
# -b build), output thrown away, with LC_ALL=C, TERM=dumb and the shipped library next to this
# script unless MORLLIB is set. Each run must reach the .tm line at the end of its input. It
# prints the peak resident set size in kB of every run, from /usr/bin/time (GNU time), and how
# much larger the peak is at `large` than at `small`; a run that stops before the end of its
# input shows as "stopped", with its last messages, and makes the exit status 1.
set -eu

usage="usage: $0 [-b baseline] [-k kinds] path/to/morl [small] [large]"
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
small=${2:-1}
large=${3:-100}
for prog in "$morl" $baseline; do
    [ -x "$prog" ] || { echo "$0: $prog is not an executable" >&2; exit 1; }
done
[ -x /usr/bin/time ] && /usr/bin/time -f %M true > /dev/null 2>&1 ||
    { echo "$0: needs GNU time as /usr/bin/time" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
MORLLIB=${MORLLIB:-$here/../lib}
TERM=dumb
LC_ALL=C
export MORLLIB TERM LC_ALL
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$here/inputs.sh"
. "$here/timing.sh"

failed=0
printf '%-7s %-9s %10s %10s %7s\n' input program "${small} MB kB" "${large} MB kB" growth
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
    repeat "$tmp/block" "$small" > "$tmp/small"
    repeat "$tmp/block" "$large" > "$tmp/large"
    for prog in "$morl" $baseline; do
        name=morl
        [ "$prog" = "$morl" ] || name=baseline
        for size in small large; do
            # $option is one word or none.
            kb=$(peak_kb "$tmp/$size" "$tmp/err" "$prog" $option)
            if ! reached_end "$tmp/err"; then
                echo "$0: $name $option stopped before the end of the $size input:" >&2
                tail -3 "$tmp/err" >&2
                kb=stopped
                failed=1
            fi
            eval "kb_$size=\$kb"
        done
        printf '%-7s %-9s %10s %10s %7s\n' "$kind" "$name" "$kb_small" "$kb_large" \
            "$(awk -v a="$kb_small" -v b="$kb_large" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2fx", b / a; else printf "-" }')"
    done
done
[ "$failed" -eq 0 ]
