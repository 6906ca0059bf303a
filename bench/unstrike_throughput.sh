#!/bin/sh
# Throughput of unstrike on a large generated overstruck file, against col -b where installed.
#
# usage: bench/unstrike_throughput.sh path/to/unstrike [megabytes] [runs]
#
# The file is made in a temporary directory and removed at the end. Each program runs `runs`
# times on it (output to /dev/null); the best time of each counts.
set -eu

unstrike=${1:?usage: $0 path/to/unstrike [megabytes] [runs]}
megabytes=${2:-40}
runs=${3:-5}
[ -x "$unstrike" ] || { echo "$0: $unstrike is not an executable" >&2; exit 1; }

export LC_ALL=C
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One block of about 1 MB of formatter-like text: bold words as c BS c BS c, underlined words as
# _ BS c, plain words, lines of up to 72 columns.
awk 'BEGIN {
    srand(1);
    split("the of formatter line page text filter device font bold italic roman header", w, " ");
    n = 0; col = 0; line = "";
    while (n < 1048576) {
        word = w[int(rand() * 13) + 1]; kind = rand(); out = "";
        for (i = 1; i <= length(word); i++) {
            c = substr(word, i, 1);
            if (kind < 0.15) out = out c "\b" c "\b" c;
            else if (kind < 0.30) out = out "_\b" c;
            else out = out c;
        }
        if (col + length(word) + 1 > 72) { print line; n += length(line) + 1; line = ""; col = 0 }
        line = (col == 0 ? "" : line " ") out; col += length(word) + 1;
    }
    print line;
}' > "$tmp/block"
i=0
while [ "$i" -lt "$megabytes" ]; do
    cat "$tmp/block"
    i=$((i + 1))
done > "$tmp/input"
bytes=$(wc -c < "$tmp/input")

. "$(dirname "$0")/timing.sh"

mbps() { awk -v n="$bytes" -v t="$1" 'BEGIN { printf "%.1f", n / 1048576 / t }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "input: $bytes bytes of overstruck text, best of $runs runs each"
t_dash=$(best_time "$tmp/input" "$unstrike")
t_plain=$(best_time "$tmp/input" "$unstrike" -)
printf '%-24s %8.3f s %8s MB/s\n' "unstrike (dash mode)" "$t_dash" "$(mbps "$t_dash")"
printf '%-24s %8.3f s %8s MB/s\n' "unstrike - (plain mode)" "$t_plain" "$(mbps "$t_plain")"
if command -v col > /dev/null 2>&1; then
    t_col=$(best_time "$tmp/input" col -b)
    printf '%-24s %8.3f s %8s MB/s\n' "col -b" "$t_col" "$(mbps "$t_col")"
    echo "speed of unstrike over col -b: dash mode $(ratio "$t_col" "$t_dash")x," \
        "plain mode $(ratio "$t_col" "$t_plain")x"
else
    echo "col is not installed: no comparison"
fi
