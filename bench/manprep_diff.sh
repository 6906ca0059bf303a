#!/bin/sh
# Differential check of two builds of manprep: the same runs from both, compared in standard
# output, standard error and exit status, byte for byte.
#
# usage: bench/manprep_diff.sh old/manprep new/manprep [jobs]
#
# Every installed manual page under $MANPAGES_ROOT (default /usr/share/man), each named as a
# file (manprep decompresses it), with hyphenation and with -n, from the directory above
# the page's section so that .so resolves alike; then the concatenated source of the
# throughput bench (about 8 MB of pages), on standard input, both ways. Runs go `jobs` at a
# time (default 8). Nothing is kept: it prints each page that differs, the number of runs
# compared, and exits 1 on any difference. Needs a POSIX shell, find, xargs, cmp and gzip.
set -eu

usage="usage: $0 old/manprep new/manprep [jobs]"
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
old=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
new=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
jobs=${3:-8}
for b in "$old" "$new"; do
    [ -x "$b" ] || { echo "$0: $b is not an executable" >&2; exit 1; }
done
root=${MANPAGES_ROOT:-/usr/share/man}
export LC_ALL=C
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$(cd "$(dirname "$0")" && pwd)/inputs.sh"

# One page, both builds, both modes: prints a line per difference.
cat > "$tmp/one" << 'EOF'
#!/bin/sh
old=$1 new=$2 tmp=$3 page=$4
cd "$(dirname "$page")/.." 2> /dev/null || cd /
w=$tmp/w.$$
for flag in "" -n; do
    set +e
    "$old" $flag "$page" > "$w.o1" 2> "$w.o2" < /dev/null; so=$?
    "$new" $flag "$page" > "$w.n1" 2> "$w.n2" < /dev/null; sn=$?
    set -e
    if [ "$so" != "$sn" ] || ! cmp -s "$w.o1" "$w.n1" || ! cmp -s "$w.o2" "$w.n2"; then
        echo "differs${flag:+ ($flag)}: $page"
    fi
done
rm -f "$w.o1" "$w.o2" "$w.n1" "$w.n2"
EOF
chmod +x "$tmp/one"

pages=$(find "$root" -type f | wc -l)
find "$root" -type f -print0 |
    xargs -0 -n 1 -P "$jobs" "$tmp/one" "$old" "$new" "$tmp" > "$tmp/report"

# The block of the throughput bench, on standard input.
pageblock "$root" "$tmp"
for flag in "" -n; do
    set +e
    "$old" $flag < "$tmp/block" > "$tmp/o1" 2> "$tmp/o2"; so=$?
    "$new" $flag < "$tmp/block" > "$tmp/n1" 2> "$tmp/n2"; sn=$?
    set -e
    if [ "$so" != "$sn" ] || ! cmp -s "$tmp/o1" "$tmp/n1" || ! cmp -s "$tmp/o2" "$tmp/n2"; then
        echo "differs${flag:+ ($flag)}: the concatenated source" >> "$tmp/report"
    fi
done

cat "$tmp/report"
printf '%s runs compared (%s pages and the concatenated source, each with and without -n), %s differ\n' \
    $((2 * pages + 2)) "$pages" "$(wc -l < "$tmp/report")"
[ ! -s "$tmp/report" ]
