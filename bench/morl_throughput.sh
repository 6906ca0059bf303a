#!/bin/sh
# Throughput and peak memory of the whole formatter on large generated documents.
#
# usage: bench/morl_throughput.sh path/to/morl [megabytes] [runs]
#
# Two inputs are made in a temporary directory and removed at the end: a paper for -ms of about
# `megabytes` MB (numbered headings, indented and flush paragraphs, tagged lists, displays, bold
# and italic words, hyphenated words), and the shipped manual page of morl repeated to the same
# size for -man. Each is formatted `runs` times with -fn and once more with the default
# overstriking (-fb), output to /dev/null; the best time counts. Peak memory comes from one
# more run under /usr/bin/time -v where it is installed. The library is the shipped one next to
# this script unless MORLLIB is set.
set -eu

morl=${1:?usage: $0 path/to/morl [megabytes] [runs]}
megabytes=${2:-20}
runs=${3:-5}
[ -x "$morl" ] || { echo "$0: $morl is not an executable" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
MORLLIB=${MORLLIB:-$here/../lib}
TERM=dumb
LC_ALL=C
export MORLLIB TERM LC_ALL
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One block of about 1 MB of -ms source: a numbered section with subsections, paragraphs of
# filled text with some bold, italic and hyphenated words, now and then a list or a display.
awk 'BEGIN {
    srand(7);
    split("the of a formatter line page text filter device font words paragraph margin " \
          "heading output input table macro request string register column break adjusts " \
          "fills writes reads pending width", w, " ");
    nw = 29; n = 0; sect = 0;
    while (n < 1048576) {
        sect++;
        out = ".NH\nSection " sect " of the paper\n"; n += length(out); printf "%s", out;
        for (part = 1; part <= 3; part++) {
            out = ".NH 2\nPart " part "\n"; n += length(out); printf "%s", out;
            for (p = 0; p < 4; p++) {
                out = (p % 2 == 0 ? ".PP\n" : ".LP\n");
                nl = 4 + int(rand() * 6);
                for (l = 0; l < nl; l++) {
                    line = "";
                    while (length(line) < 60) {
                        word = w[int(rand() * nw) + 1]; r = rand();
                        if (r < 0.05) word = "\\fB" word "\\fR";
                        else if (r < 0.10) word = "\\fI" word "\\fP";
                        else if (r < 0.13) word = word "-" w[int(rand() * nw) + 1];
                        line = (line == "" ? "" : line " ") word;
                    }
                    if (rand() < 0.3) line = line ".";
                    out = out line "\n";
                }
                n += length(out); printf "%s", out;
            }
            if (rand() < 0.5) {
                out = "";
                for (i = 1; i <= 3; i++)
                    out = out ".IP \\(bu\nItem " i " of the list, with a few " w[int(rand() * nw) + 1] " words.\n";
                out = out ".LP\n";
            } else {
                out = ".DS\nmorl -ms paper.ms | unstrike\nmorl -fe -ms paper.ms | glyphmap\n.DE\n";
            }
            n += length(out); printf "%s", out;
        }
    }
}' > "$tmp/block.s"

# About 1 MB of manual pages: the shipped page of morl, over and over.
page=$here/../man/morl.1
[ -r "$page" ] || { echo "$0: $page cannot be read" >&2; exit 1; }
: > "$tmp/block.an"
while [ "$(wc -c < "$tmp/block.an")" -lt 1048576 ]; do
    cat "$page" >> "$tmp/block.an"
done

for kind in s an; do
    i=0
    while [ "$i" -lt "$megabytes" ]; do
        cat "$tmp/block.$kind"
        i=$((i + 1))
    done > "$tmp/input.$kind"
done

. "$(dirname "$0")/timing.sh"

# measure input args...: one more run with its output kept; sets outbytes to the size of the
# output and mem to the maximum resident set size in MB ("-" without /usr/bin/time -v).
measure() {
    input=$1
    shift
    if [ -x /usr/bin/time ] && /usr/bin/time -v true > /dev/null 2>&1; then
        /usr/bin/time -v "$morl" "$@" "$input" 2> "$tmp/time" > "$tmp/out"
        mem=$(awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$tmp/time")
    else
        "$morl" "$@" "$input" > "$tmp/out"
        mem=-
    fi
    outbytes=$(wc -c < "$tmp/out")
    rm -f "$tmp/out"
}

mbps() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.1f", n / 1048576 / t }'; }

# A message would mean the benchmark document itself is at fault; show it and stop.
for kind in s an; do
    if ! "$morl" -fn "-m$kind" "$tmp/input.$kind" > /dev/null 2> "$tmp/err"; then
        echo "$0: morl -m$kind reported on the generated input:" >&2
        head -5 "$tmp/err" >&2
        exit 1
    fi
done

mb() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1048576 }'; }

echo "best of $runs runs each, output to /dev/null; output size and peak memory from one more run"
printf '%-16s %9s %10s %9s %8s %8s\n' "run" "input MB" "output MB" "seconds" "MB/s" "peak MB"
for kind in s an; do
    bytes=$(wc -c < "$tmp/input.$kind")
    for mode in n b; do
        t=$(best_time "$tmp/input.$kind" "$morl" "-f$mode" "-m$kind")
        measure "$tmp/input.$kind" "-f$mode" "-m$kind"
        printf '%-16s %9s %10s %9.3f %8s %8s\n' "morl -f$mode -m$kind" "$(mb "$bytes")" \
            "$(mb "$outbytes")" "$t" "$(mbps "$bytes" "$t")" "$mem"
    done
done
