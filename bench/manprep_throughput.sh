#!/bin/sh
# Throughput and memory of manprep on a large source made of the installed manual pages.
#
# usage: bench/manprep_throughput.sh path/to/manprep [megabytes] [runs]
#
# The installed pages of sections 1, 5, 7 and 8 of $MANPAGES_ROOT (default /usr/share/man),
# the first of each stem in name order, of every generator and with their definitions and
# conditions, are decompressed one after the other into a block of about 8 MB, which is
# repeated to about `megabytes` MB (default 200) in a temporary directory, removed at the end.
# manprep reads it `runs` times (default 5) from standard input, and once more gzip-compressed,
# output thrown away, LC_ALL=C, each run with status 0, in turn with cat of the same source.
# It prints the median time and throughput of each and how many times cat's time manprep
# takes; then manprep's peak resident memory on the whole source and on a tenth of it, from
# /usr/bin/time where it is installed, which stays the same when the memory does not grow
# with the input. Needs a POSIX shell, awk, gzip and date.
set -eu

usage="usage: $0 path/to/manprep [megabytes] [runs]"
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
manprep=$1
megabytes=${2:-200}
runs=${3:-5}
[ -x "$manprep" ] || { echo "$0: $manprep is not an executable" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
timelog=$tmp/times
. "$here/inputs.sh"
. "$here/timing.sh"

root=${MANPAGES_ROOT:-/usr/share/man}
pageblock "$root" "$tmp"
[ -s "$tmp/block" ] || { echo "$0: no manual pages found under $root" >&2; exit 1; }
repeat "$tmp/block" "$megabytes" > "$tmp/source"
head -c $((megabytes * 104858)) "$tmp/block" > "$tmp/tenth"
gzip -1 -c "$tmp/source" > "$tmp/source.gz"
bytes=$(wc -c < "$tmp/source")

race "$runs" "$tmp/source" \
    "cat" ok "cat" \
    "manprep" ok "\"$manprep\"" \
    "manprep, gzip" ok "\"$manprep\" \"$tmp/source.gz\""

printf 'source: %s MB of installed pages, %s runs\n' "$(mbps "$bytes" 1)" "$runs"
for label in cat manprep "manprep, gzip"; do
    t=$(median "$label")
    printf '%-16s %8.3f s  %8s MB/s  x cat %s\n' "$label" "$t" "$(mbps "$bytes" "$t")" \
        "$(ratio cat "$label")"
done
printf 'peak memory: %s kB on the source, %s kB on a tenth of it\n' \
    "$(peak_kb "$tmp/source" "$tmp/err" "$manprep")" "$(peak_kb "$tmp/tenth" "$tmp/err" "$manprep")"
