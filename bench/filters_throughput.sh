#!/bin/sh
# Throughput of the two filters on large generated streams, against cat of the same stream.
#
# usage: bench/filters_throughput.sh [-b olddir] bindir [megabytes] [runs]
#
# bindir holds the unstrike and glyphmap to time; -b names a directory with another build of
# both (an older revision's, kept outside the tree) to race against. Four inputs of about
# `megabytes` MB (default 100) are made in a temporary directory and removed at the end: the
# same formatter-like text as overstrikes and in the escape form (filtertext in inputs.sh), and
# real formatter output, the same both ways: installed manual pages (chosen as manpages in
# inputs.sh does, about 2 MB of them) formatted one by one by bindir's morl -man with the
# shipped library next to this script, TERM=dumb, with -fb and with -fe, and repeated. Without
# installed pages the last two are left out.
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

# bigger megabytes file: the block file written again and again to about `megabytes` MB.
bigger() {
    size=$(wc -c < "$2")
    n=0
    while [ "$n" -lt $(($1 * 1048576)) ]; do
        cat "$2"
        n=$((n + size))
    done
}

forms="overstrike escape"
for form in $forms; do
    filtertext "$form" > "$tmp/block"
    bigger "$megabytes" "$tmp/block" > "$tmp/$form"
done
MORLLIB=$here/../lib TERM=dumb
export MORLLIB TERM
if [ -x "$bin/morl" ] && (manpages "$tmp/pages" 2097152 0 "$bin/morl") > /dev/null 2>&1; then
    for font in b e; do
        for page in "$tmp/pages"/[0-9]*; do
            "$bin/morl" -man -f$font "$page"
        done > "$tmp/block"
        bigger "$megabytes" "$tmp/block" > "$tmp/man-f$font"
    done
    forms="$forms man-fb man-fe"
fi

echo "median of $runs runs each, in turn; output to /dev/null"
printf '%-11s %-22s %7s %8s %8s %9s\n' input program MB seconds "MB/s" "x cat"
for form in $forms; do
    set -- cat ok cat
    for dir in "$bin" $old; do
        tag=
        [ "$dir" = "$bin" ] || tag=" (old)"
        if [ "$form" = overstrike ] || [ "$form" = man-fb ]; then
            set -- "$@" "unstrike$tag" ok "\"$dir/unstrike\"" \
                "unstrike -$tag" ok "\"$dir/unstrike\" -" \
                "unstrike -U$tag" ok "\"$dir/unstrike\" -U"
        else
            set -- "$@" "glyphmap$tag" ok "\"$dir/glyphmap\" -c \"\$config\"" \
                "glyphmap -d lp$tag" ok "\"$dir/glyphmap\" -c \"\$config\" -d lp"
        fi
    done
    case $form in overstrike | man-fb) command -v col > /dev/null 2>&1 && set -- "$@" "col -b" ok "col -b" ;; esac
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
