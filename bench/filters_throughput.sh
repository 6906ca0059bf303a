#!/bin/sh
# Throughput of the two filters on large generated streams, against cat of the same stream.
#
# usage: bench/filters_throughput.sh [-b olddir] bindir [megabytes] [runs]
#
# bindir holds the unstrike and glyphmap to time; -b names a directory with another build of
# both (an older revision's, kept outside the tree) to race against. Two inputs of about
# `megabytes` MB (default 100) are made in a temporary directory and removed at the end: the
# same formatter-like text as overstrikes and in the escape form (filtertext in inputs.sh).
# Every program runs `runs` times (default 5) in turn on standard input, output thrown away,
# LC_ALL=C; each must end with status 0. unstrike runs in its three modes, glyphmap with the
# shipped glyphmap.cf next to this script and its default device and with -d lp, and on the
# overstruck text col -b as well where it is installed. It prints the median time of each, its
# throughput in MB/s, and how many times cat's time it takes (the median of the ratios of runs
# made one after the other).
set -eu

usage="usage: $0 [-b olddir] bindir [megabytes] [runs]"
old=
while getopts b: opt; do
    case $opt in
    b) old=$OPTARG ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
bin=$1
megabytes=${2:-100}
runs=${3:-5}
for dir in "$bin" $old; do
    for prog in unstrike glyphmap; do
        [ -x "$dir/$prog" ] || { echo "$0: $dir/$prog is not an executable" >&2; exit 1; }
    done
done

here=$(cd "$(dirname "$0")" && pwd)
config=$here/../lib/glyphmap.cf
export LC_ALL=C
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
timelog=$tmp/times
. "$here/inputs.sh"
. "$here/timing.sh"

for form in overstrike escape; do
    filtertext "$form" > "$tmp/block"
    i=0
    while [ "$i" -lt "$megabytes" ]; do
        cat "$tmp/block"
        i=$((i + 1))
    done > "$tmp/$form"
done

echo "median of $runs runs each, in turn; output to /dev/null"
printf '%-11s %-22s %7s %8s %8s %9s\n' input program MB seconds "MB/s" "x cat"
for form in overstrike escape; do
    set -- cat ok cat
    for dir in "$bin" $old; do
        tag=
        [ "$dir" = "$bin" ] || tag=" (old)"
        if [ "$form" = overstrike ]; then
            set -- "$@" "unstrike$tag" ok "\"$dir/unstrike\"" \
                "unstrike -$tag" ok "\"$dir/unstrike\" -" \
                "unstrike -U$tag" ok "\"$dir/unstrike\" -U"
        else
            set -- "$@" "glyphmap$tag" ok "\"$dir/glyphmap\" -c \"\$config\"" \
                "glyphmap -d lp$tag" ok "\"$dir/glyphmap\" -c \"\$config\" -d lp"
        fi
    done
    [ "$form" = overstrike ] && command -v col > /dev/null 2>&1 && set -- "$@" "col -b" ok "col -b"
    : > "$timelog"
    race "$runs" "$tmp/$form" "$@"
    bytes=$(wc -c < "$tmp/$form")
    while [ $# -gt 0 ]; do
        t=$(median "$1")
        printf '%-11s %-22s %7s %8.3f %8s %9s\n' "$form" "$1" "$((bytes / 1048576))" "$t" \
            "$(mbps "$bytes" "$t")" "$(ratio cat "$1")"
        shift 3
    done
done
