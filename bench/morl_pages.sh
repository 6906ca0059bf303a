#!/usr/bin/env bash
# What one process per manual page costs: morl -man on a page against cat of the same page.
#
# usage: bench/morl_pages.sh [-b baseline] path/to/morl [pages] [runs]
#
# About `pages` installed manual pages (default 300; chosen as in manpages of inputs.sh, of those
# that morl formats without a message) are decompressed into a temporary directory, removed at
# the end, each with a .tm line after it. Each page is given on standard input `runs` times
# (default 7) to morl -man, to the -b build of morl where one is given, and to cat, in turn,
# output thrown away, with LC_ALL=C, TERM=dumb and the shipped library next to this script
# unless MORLLIB is set; every run of a formatter must reach the .tm line. For each page the
# median time of cat is taken from the median time of each formatter; the script prints the
# median over the pages of that difference in milliseconds, with its quartiles, and the median
# time of cat itself.
#
# bash, for its clock $EPOCHREALTIME: a run lasts about a millisecond.
set -eu

usage="usage: $0 [-b baseline] path/to/morl [pages] [runs]"
baseline=
while getopts b: opt; do
    case $opt in
    b) baseline=$OPTARG ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
morl=$1
pages=${2:-300}
runs=${3:-7}
for prog in "$morl" $baseline; do
    [ -x "$prog" ] || { echo "$0: $prog is not an executable" >&2; exit 1; }
done
[ -n "${EPOCHREALTIME:-}" ] || { echo "$0: needs bash 5 for its clock" >&2; exit 1; }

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

manpages "$tmp/pages" 1073741824 "$pages" "$morl"
: > "$timelog"
bytes=0
for ((i = 1; i <= npages; i++)); do
    echo "$endline" >> "$tmp/pages/$i"
    bytes=$((bytes + $(wc -c < "$tmp/pages/$i")))
    contenders=(morl."$i" end '"$morl" -man')
    [ -n "$baseline" ] && contenders+=(baseline."$i" end '"$baseline" -man')
    race "$runs" "$tmp/pages/$i" "${contenders[@]}" cat."$i" ok cat
done

echo "$npages installed manual pages of $((bytes / npages)) bytes on average, one process each;"
echo "median of $runs runs of each page, in turn; output to /dev/null"
awk '
    # One list of times for every label of the form program.page.
    { t[$4] = t[$4] " " ($3 - $2) }
    function median(list,   v, n, i, j, x) {
        n = split(list, v, " ")
        for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j > 0 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
        for (label in t) {
            split(label, part, ".")
            if (part[1] == "cat") continue
            d[part[1]] = d[part[1]] " " (median(t[label]) - median(t["cat." part[2]])) * 1000
        }
        for (label in t) if (label ~ /^cat\./) c = c " " median(t[label]) * 1000
        printf "cat of a page: median %.3f ms\n", median(c)
        printf "%-9s %18s %9s %9s\n", "program", "median ms over cat", "quartile", "quartile"
        for (prog in d) {
            n = split(d[prog], v, " ")
            for (i = 2; i <= n; i++) { x = v[i]; for (j = i - 1; j > 0 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
            printf "%-9s %+18.3f %+9.3f %+9.3f\n", prog, median(d[prog]), v[int((n + 3) / 4)], v[int((3 * n + 1) / 4)]
        }
    }' "$timelog"
