#!/bin/sh
# Streaming in constant memory: each program reads one line of `megabytes` MB (default 1024)
# of the letter x, with no newline, from a pipe, output to /dev/null; printed are its time,
# throughput and peak resident memory, and the peak of the same run on 1 MB. A program that
# streams needs the same memory for both. The time includes making the input (head and tr),
# which bounds the throughput shown. Needs /usr/bin/time -v (Debian's time package).
#
#   bench/hugeline.sh build [megabytes]
set -eu
build=${1:?usage: bench/hugeline.sh build [megabytes]}
mb=${2:-1024}
lib=${MORLLIB:-$(dirname "$0")/../lib}
if ! /usr/bin/time -v true > /dev/null 2>&1; then
    echo "bench/hugeline.sh: needs /usr/bin/time -v" >&2
    exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# run megabytes command...: "seconds peak-MB status" of one run on that much input.
run() {
    size=$1
    shift
    head -c $((size * 1048576)) /dev/zero | tr '\0' x |
        MORLLIB=$lib TERM=dumb LC_ALL=C /usr/bin/time -v "$@" > /dev/null 2> "$tmp/time" || true
    awk -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i] }
        /Maximum resident set size/ { m = $2 / 1024 }
        /Exit status/ { st = $2 }
        END { printf "%.2f %.1f %s\n", s, m, st }' "$tmp/time"
}

printf '%-17s %8s %8s %8s %10s %10s %6s\n' program MB seconds MB/s peak-MB "peak 1 MB" status
for cmd in "morl -fn" "unstrike -" "glyphmap -d ansi"; do
    set -- $cmd
    prog=$1
    shift
    small=$(run 1 "$build/$prog" "$@")
    big=$(run "$mb" "$build/$prog" "$@")
    echo "$cmd|$big|$small" | awk -F'|' -v mb="$mb" '{
        split($2, b, " "); split($3, s, " ")
        printf "%-17s %8d %8.2f %8.0f %10.1f %10.1f %6s\n", $1, mb, b[1], (b[1] > 0 ? mb / b[1] : 0), b[2], s[2], b[3] }'
done
