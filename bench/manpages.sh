#!/bin/sh
# How faithfully morl -man renders the manual pages installed on this machine.
#
# usage: bench/manpages.sh [-u] [-H] [-n pages] [-j jobs] [-w worst] [-k dir] [-l list] [-p command]
#                          path/to/morl [path/to/fidelity.py]
#
# A sample of installed pages (sections 1, 5, 7 and 8 of $MANPAGES_ROOT, default /usr/share/man, spread
# over the generators named in the first lines of each source: help2man, Pod::Man,
# DocBook/Asciidoctor, reStructuredText, and the rest counted as written by hand) is rendered by
# the system's own manual formatter, the reference, and by morl -man, and every pair is scored
# by the fidelity scorer (the second argument, or $FIDELITY). It prints the scorer's distribution
# of both scores, the pages whose rendering drew messages, with the messages counted by kind,
# the pages that crashed, hung, came out empty or cut short, and the worst pages.
#
#   -u          compare in UTF-8 rather than in ASCII (below)
#   -H          a diagnosis, not the benchmark: the reference is rendered with hyphenation
#               turned off (the manual macros' register HY set to 0), to show what the line
#               score loses to the dictionary hyphenation of the system's formatter alone
#   -n pages    size of the sample (default 400); the same pages each time on one machine
#   -j jobs     pages rendered at once (default: the number of processors)
#   -w worst    how many of the lowest-scoring pages to list (default 15)
#   -k dir      keep everything in dir: list (the sample, "source name generator" per line),
#               ref-utf8/ or ref-ascii/ (the references, made once and reused), src/ (the
#               sources, decompressed), cand/ (the
#               renderings, with NAME.err the messages and NAME.st the exit statuses) and
#               scores.tsv; without -k a temporary directory is used and removed
#   -l list     render the pages of list (as written by -k) instead of choosing a sample
#   -p command  a preprocessor in front of morl: the command (run by sh -c) reads the page on
#               its standard input, and morl -man reads what it writes; its messages count
#               with morl's. $MANPAGES_PREP is the default.
#
# Both sides render for the same terminal. By default a plain ASCII terminal: the reference with
# LC_ALL=C and TERM=dumb, morl with TERM=dumb (the ASCII device). With -u a terminal that shows
# UTF-8: the reference with LC_ALL=C.UTF-8 and TERM=xterm, morl with TERM=xterm (the UTF-8
# device); the scorer then takes the hyphens (U+2010) with which the system's formatter breaks
# words at the ends of lines for characters of their own, so the words score lower. Either way
# the system's formatter hyphenates words by its dictionary, which morl does not. The reference is rendered with MANWIDTH=80 (the manual viewer
# keeps two columns of margin, so its lines are 78 columns like morl's), output through cat;
# morl with -fn and the shipped library next to this script unless MORLLIB is set. A page gets 20 seconds; a timeout counts as a hang.
# Needs a POSIX shell, awk, python3, timeout, and man.
set -eu

usage="usage: $0 [-u] [-H] [-n pages] [-j jobs] [-w worst] [-k dir] [-l list] [-p command] morl [fidelity.py]"
pages=400
jobs=$(nproc 2>/dev/null || echo 4)
worst=15
keep=
list=
prep=${MANPAGES_PREP:-}
reflocale=C
term=dumb
nohy=
while getopts uHn:j:w:k:l:p: opt; do
    case $opt in
    H) nohy=-nohy ;;
    u) reflocale=C.UTF-8 term=xterm ;;
    n) pages=$OPTARG ;;
    j) jobs=$OPTARG ;;
    w) worst=$OPTARG ;;
    k) keep=$OPTARG ;;
    l) list=$OPTARG ;;
    p) prep=$OPTARG ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
morl=$1
fidelity=${2:-${FIDELITY:-}}
[ -x "$morl" ] || { echo "$0: $morl is not an executable" >&2; exit 1; }
[ -n "$fidelity" ] && [ -f "$fidelity" ] || { echo "$0: no fidelity scorer (second argument or FIDELITY)" >&2; exit 1; }
command -v man > /dev/null || { echo "$0: no manual viewer (man) to render the references" >&2; exit 1; }
morl=$(cd "$(dirname "$morl")" && pwd)/$(basename "$morl")
here=$(cd "$(dirname "$0")" && pwd)
MORLLIB=${MORLLIB:-$here/../lib}
export MORLLIB

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
ref=$work/ref-$([ "$term" = dumb ] && echo ascii || echo utf8)$nohy
mkdir -p "$ref" "$work/src" "$work/cand"
find "$work/cand" -type f -exec rm -f {} +

# The sample: every regular page of the four sections, read as far as its first lines to tell
# its generator; from each generator's pages an even spread over the sections and the names.
if [ -n "$list" ]; then
    [ "$list" -ef "$work/list" ] || cp "$list" "$work/list"
else
    python3 - "${MANPAGES_ROOT:-/usr/share/man}" "$pages" > "$work/list" <<'EOF'
import gzip, os, re, sys
root, total = sys.argv[1], int(sys.argv[2])
kinds = [("help2man", "help2man"), ("Pod::Man", "pod"), ("DocBook", "docbook"),
         ("Asciidoctor", "docbook"), ("reStructuredText", "rst")]
shares = {"hand": 0.4, "help2man": 0.15, "pod": 0.15, "docbook": 0.15, "rst": 0.15}
pool = {}
for sec in "1578":
    d = os.path.join(root, "man" + sec)
    if not os.path.isdir(d):
        continue
    for n in sorted(os.listdir(d)):
        p = os.path.join(d, n)
        if os.path.islink(p) or not os.path.isfile(p):
            continue
        try:
            with (gzip.open(p) if n.endswith(".gz") else open(p, "rb")) as f:
                head = f.read(3000).decode("latin-1")
        except (OSError, EOFError):
            continue
        if re.match(r"\s*\.so\s", re.sub(r"(?m)^[.'][ \t]*\\\".*\n", "", head)):
            continue  # a page that only includes another
        if re.search(r"(?m)^\.Dd\b", head):
            continue  # a page for the other manual package, not -man
        kind = next((k for mark, k in kinds if mark in head), "hand")
        name = n[:-3] if n.endswith(".gz") else n
        pool.setdefault(kind, {}).setdefault(sec, []).append((p, name, kind))

def spread(items, k):
    if k >= len(items):
        return list(items)
    return [items[(2 * i + 1) * len(items) // (2 * k)] for i in range(k)]

def take(bysec, k):
    # k pages, as evenly over the sections as they allow, evenly over the names in each
    secs = sorted(bysec)
    quota = {s: 0 for s in secs}
    left = k
    while left > 0:
        open_ = [s for s in secs if quota[s] < len(bysec[s])]
        if not open_:
            break
        for s in open_:
            if left > 0 and quota[s] < len(bysec[s]):
                quota[s] += 1
                left -= 1
    return [x for s in secs for x in spread(bysec[s], quota[s])]

chosen = []
rest = total
for kind in ["help2man", "pod", "docbook", "rst"]:
    got = take(pool.get(kind, {}), int(total * shares[kind]))
    chosen += got
    rest -= len(got)
chosen += take(pool.get("hand", {}), rest)
seen = set()
for p, name, kind in chosen:
    if name not in seen:
        seen.add(name)
        print(p, name, kind)
EOF
fi

# One page: the source decompressed, the reference (unless kept), morl's rendering, its
# messages and status.
page() {
    src=$1
    name=$2
    [ -s "$work/src/$name" ] || zcat -f "$src" > "$work/src/$name"
    # A page that includes another by its place in the manual directory (.so man1/x.1) finds
    # it decompressed beside it, as the manual viewer finds it.
    sed -n 's/^\.so[ \t]*\(man[^ \t/]*\/[^ \t/]*\)[ \t]*$/\1/p' "$work/src/$name" | while read -r inc; do
        [ -s "$work/src/$inc" ] && continue
        for f in "$root/$inc" "$root/$inc.gz"; do
            [ -f "$f" ] || continue
            mkdir -p "$work/src/${inc%/*}" && zcat -f "$f" > "$work/src/$inc.$$" \
                && mv "$work/src/$inc.$$" "$work/src/$inc"
            break
        done
    done
    if [ ! -s "$ref/$name" ]; then
        # Without hyphenation, the reference reads the page behind a line that sets the
        # register with which its manual macros choose hyphenation (a copy beside the page,
        # so that its .so lines find what they find beside the page).
        refsrc=$work/src/$name
        if [ -n "$nohy" ]; then
            refsrc=$work/src/$name.nohy
            { echo '.nr HY 0'; cat "$work/src/$name"; } > "$refsrc"
        fi
        LC_ALL=$reflocale TERM=$term MANWIDTH=80 MANPAGER=cat MAN_KEEP_FORMATTING= \
            timeout 20 man -l "$refsrc" > "$ref/$name" 2> "$ref/$name.err" || true
    fi
    out=$work/cand/$name
    st=0
    if [ -n "$prep" ]; then
        { LC_ALL=C TERM=$term timeout 20 sh -c "$prep" < "$work/src/$name" 2> "$out.err"
          echo $? > "$out.pst"; } \
            | (cd "$work/src" && LC_ALL=C TERM=$term timeout 20 "$morl" -fn -man) \
            > "$out" 2>> "$out.err" || st=$?
    else
        (cd "$work/src" && LC_ALL=C TERM=$term timeout 20 "$morl" -fn -man "$name") \
            > "$out" 2> "$out.err" || st=$?
    fi
    echo "$st" > "$out.st"
}

count=$(wc -l < "$work/list")
[ "$count" -gt 0 ] || { echo "$0: no pages to render" >&2; exit 1; }
echo "pages: $count (kept in ${keep:-a temporary directory}), terminal: $term, reference locale: $reflocale${nohy:+, reference without hyphenation}, preprocessor: ${prep:-none}"
root=${MANPAGES_ROOT:-/usr/share/man}
export work ref morl prep reflocale term root nohy
# Each line of the list is one job; the worker is this script's page function, carried to
# the shells of xargs by being defined again in each.
def=$(sed -n '/^page() {$/,/^}$/p' "$0")
awk '{ print $1; print $2 }' "$work/list" \
    | xargs -n 2 -P "$jobs" sh -c "$def"'
page "$1" "$2"' sh

awk '{ print $2 }' "$work/list" > "$work/names"
python3 "$fidelity" --dirs "$ref" "$work/cand" --list "$work/names" --tsv "$work/scores.tsv" \
    --worst "$worst"

# The medians of each generator's pages.
awk 'NR == FNR { kind[$2] = ($3 == "" ? "?" : $3); next }
    FNR > 1 { k = kind[$1]; n[k]++; w[k, n[k]] = $2; l[k, n[k]] = $3 }
    function median(a, k, m,   i, j, t, v) {
        for (i = 1; i <= m; i++) v[i] = a[k, i]
        for (i = 2; i <= m; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return m % 2 ? v[(m + 1) / 2] : (v[m / 2] + v[m / 2 + 1]) / 2
    }
    END { for (k in n) printf "  %-9s %3d pages, words median %.4f, lines median %.4f\n", k, n[k], median(w, k, n[k]), median(l, k, n[k]) }' \
    "$work/list" "$work/scores.tsv" | sort

# Messages: the pages with any, and the messages by kind: the text with the program, file and
# line dropped, and of the offending line its first word only.
cd "$work/cand"
withmsg=$(find . -name '*.err' -size +0 | wc -l)
echo "pages with messages: $withmsg of $count"
if [ "$withmsg" -gt 0 ]; then
    echo "messages by kind (pages, kind):"
    for f in *.err; do
        [ -s "$f" ] || continue
        sed 's/^[^:]*: ([^)]*): //' "$f" | awk -F ' - ' '{ split($2, w, " "); print $1 " - " substr($2, 1, 10) }' | sort -u
    done | sort | uniq -c | sort -rn | head -"$worst"
    echo "pages with the most messages:"
    for f in *.err; do
        [ -s "$f" ] && echo "$(wc -l < "$f") ${f%.err}"
    done | sort -rn | head -10 | awk '{ printf "  %-40s %d lines\n", $2, $1 }'
fi

# Crashes, hangs, empty and cut-short pages: a status past 1 (124 is the timeout), no words
# where the reference has some, or fewer than half of the reference's words.
awk -F '\t' 'NR > 1 {
        if ($5 == 0) empty = empty " " $1
        else if ($5 < $4 / 2) short = short " " $1
    }
    END { print "empty pages:" (empty == "" ? " none" : empty)
          print "cut-short pages:" (short == "" ? " none" : short) }' "$work/scores.tsv"
bad=
for f in *.st *.pst; do
    [ -f "$f" ] || continue
    s=$(cat "$f")
    [ "$s" -le 1 ] || bad="$bad ${f%.*}($s)"
done
echo "crashed or hung (status):${bad:- none}"
