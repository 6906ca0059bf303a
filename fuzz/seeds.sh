#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into DIR/<target>/ (default: build-fuzz/seeds),
# from the samples, the manual pages, the shipped library and the documents, libraries and
# streams of the black-box cases. Usage: fuzz/seeds.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-fuzz/seeds}
rm -rf "$out"
mkdir -p "$out"/{morl_document,morl_library,morl_regex,glyphmap_stream,unstrike_stream}
cases=$out/.cases
mkdir -p "$cases"

# Every case's files, its standard input (.stdin) and arguments (.args), in a folder of its
# own: cases/<case file>-<number>/. The usual byte tokens are decoded; a repetition <*N:...>
# is left as it is written, which is seed enough.
for f in tests/cases/*.cases; do
  awk -v dir="$cases/$(basename "$f" .cases)" '
    function decode(s,   out, i, t, hex) {
      out = ""
      while ((i = index(s, "<")) > 0) {
        out = out substr(s, 1, i - 1); s = substr(s, i)
        if (s ~ /^<TAB>/) { out = out "\t"; s = substr(s, 6) }
        else if (s ~ /^<BS>/) { out = out "\b"; s = substr(s, 5) }
        else if (s ~ /^<ESC>/) { out = out "\033"; s = substr(s, 6) }
        else if (s ~ /^<FF>/) { out = out "\f"; s = substr(s, 5) }
        else if (s ~ /^<CR>/) { out = out "\r"; s = substr(s, 5) }
        else if (s ~ /^<NL>/) { out = out "\n"; s = substr(s, 5) }
        else if (s ~ /^<LT>/) { out = out "<"; s = substr(s, 5) }
        else if (s ~ /^<GT>/) { out = out ">"; s = substr(s, 5) }
        else if (s ~ /^<LIB>/) { out = out "lib"; s = substr(s, 6) }
        else { out = out "<"; s = substr(s, 2) }
      }
      return out s
    }
    function flush(   k, p, d) {
      if (n == 0) return
      d = dir "-" n
      system("mkdir -p \"" d "\"")
      for (k in body) {
        p = d "/" k
        if (k ~ /\//) { t = p; sub(/\/[^\/]*$/, "", t); system("mkdir -p \"" t "\"") }
        printf "%s", body[k] > p; close(p)
      }
      p = d "/.args"; printf "%s", args > p; close(p)
    }
    /^case / { flush(); n++; delete body; for (k in defbody) body[k] = defbody[k]; args = defargs; target = ""; next }
    /^[|~]/ {
      if (target == "") next
      t = substr($0, 2); sub(/^ /, "", t); t = decode(t)
      if (n == 0) defbody[target] = defbody[target] t (substr($0, 1, 1) == "|" ? "\n" : "")
      else body[target] = body[target] t (substr($0, 1, 1) == "|" ? "\n" : "")
      next
    }
    { target = "" }
    /^file / { target = substr($0, 6); if (n == 0) defbody[target] = ""; else body[target] = ""; next }
    /^stdin/ { target = ".stdin"; if (n == 0) defbody[target] = ""; else body[target] = ""; next }
    /^args / { if (n == 0) defargs = substr($0, 6); else args = substr($0, 6); next }
    END { flush() }
  ' "$f"
done

seed() { # seed TARGET: the seed's bytes on standard input, named by their hash as libFuzzer does
  cat > "$out/$1/.new"
  mv "$out/$1/.new" "$out/$1/$(sha1sum < "$out/$1/.new" | cut -c1-40)"
}
byte() { printf "\\$(printf %03o "$1")"; }
first() { # first FILE...: the first of the names that is a file, else nothing
  for f in "$@"; do [ -f "$f" ] && { echo "$f"; return; }; done
  return 0
}

# morl_document: the first byte is font mode + 3 * package + 9 * device + 18 * input.
for f in man/*.1; do
  for font in 0 1 2; do { byte $((font + 3)); cat "$f"; } | seed morl_document; done
done
{ byte 7; cat samples/paper.ms; } | seed morl_document
{ byte 25; cat samples/paper.ms; } | seed morl_document
{ byte 1; cat samples/letter.txt; } | seed morl_document
{ byte 10; cat samples/letter.txt; } | seed morl_document
i=0
for d in "$cases"/morl-*-* "$cases"/lib-*-*; do
  doc=$d/doc
  [ -f "$doc" ] || doc=$d/.stdin
  [ -f "$doc" ] || continue
  pkg=0
  case $d in */lib-man-*) pkg=1 ;; */lib-ms-*) pkg=2 ;; esac
  i=$((i + 1))
  { byte $((i % 3 + 3 * pkg + 9 * (i / 3 % 2))); cat "$doc"; } | seed morl_document
done

# morl_library: the first byte is font mode + 3 * package (none, fz, an, s) + 12 * input;
# then device, common, package and document, parted by 0x01.
libpart() { # libpart DEV COMMON MAC DOC CHOICE
  { byte "$5"; cat "$1"; byte 1; cat "$2"; byte 1; cat "$3"; byte 1; cat "$4"; } | seed morl_library
}
libpart lib/dumb.dev lib/common lib/man.mac man/morl.1 7
libpart lib/xterm.dev lib/common lib/ms.mac samples/paper.ms 11
libpart lib/dumb.dev lib/common /dev/null samples/letter.txt 1
for d in "$cases"/morl-*-*; do
  dev=$(first "$d"/lib/*.dev)
  [ -n "$dev" ] || continue
  common=$d/lib/common
  [ -f "$common" ] || common=/dev/null
  mac=$(first "$d"/lib/m*.mac)
  doc=$d/doc
  [ -f "$doc" ] || doc=$d/.stdin
  [ -f "$doc" ] || doc=/dev/null
  if [ -n "$mac" ]; then libpart "$dev" "$common" "$mac" "$doc" 4; else libpart "$dev" "$common" /dev/null "$doc" 0; fi
done

# glyphmap_stream: the first byte says whether output fails; then the arguments after
# "-c cf", the configuration and the stream, parted by 0x01.
glyph() { # glyph ARGS CONFIG STREAM
  { byte 0; printf '%s' "$1"; byte 1; cat "$2"; byte 1; cat "$3"; } | seed glyphmap_stream
}
printf 'plain \033Bbold\033B \033Iitalic\033I\033x\n' > "$out/.stream"
for dev in ansi prn lp; do glyph "-d $dev" lib/glyphmap.cf "$out/.stream"; done
glyph "-h" lib/glyphmap.cf /dev/null
for d in "$cases"/glyphmap-*-*; do
  cf=$(first "$d"/lib/glyphmap.cf "$d"/*.cf "$d"/cf)
  [ -n "$cf" ] || cf=lib/glyphmap.cf
  stream=$d/.stdin
  [ -f "$stream" ] || stream=/dev/null
  # The harness gives -c itself; the case's own -c and its value are dropped.
  args=$(sed -e 's/-c  *[^ ]*//' -e 's/^ *//' "$d/.args")
  glyph "$args" "$cf" "$stream"
done

# unstrike_stream: the first byte is mode (none, -, -U, wrong) + 4 * input.
for mode in 0 1 2; do { byte $((mode + 4)); cat samples/overstruck.txt; } | seed unstrike_stream; done
for d in "$cases"/unstrike-*-*; do
  [ -f "$d/.stdin" ] || continue
  { byte 4; cat "$d/.stdin"; } | seed unstrike_stream
done

# morl_regex: a pattern, a zero byte, a subject.
regex() { { printf '%s' "$1"; byte 0; printf '%s' "$2"; } | seed morl_regex; }
regex '^\.(i[ef]|el)' '.ie \n(.$=2 .tm two'
regex "^\\.i[ef] !?'\\\\\\\$[0-9]'[^']*' " ".if '\\\$1'x' .tm x"
regex '^[ 	]*$' '  	 '
regex '[.!?:][]\)'"'"'"\*]*$' 'The end.")'
regex '^(ta|ll|ls|in|ti|po|ne|sp|pl|nr)' 'll 6.5i'
regex 'a(b|c)*d+e?[^x-z].' 'abcbcddeq!'
regex '((a*)*b)|(c+$)' 'aaaaaaaaaaaaaaaaaaaaaac'
regex '\(\)\$[' 'x'
# A dictionary for the morl targets: the requests of the request tables, the internal ones,
# the macros of the packages, the escapes, the conditions and the title strings.
{
  sed -n 's/.*{"\([A-Za-z0-9][A-Za-z0-9]\)", \(PKG\|UNIT\).*/\1/p' morl/pass2/*.cpp |
    awk '{ printf "\"\\x0a.%s \"\n", $1 }'
  sed -n 's/^\.de \([^ ]*\).*/\1/p' lib/*.mac | sort -u | awk '{ printf "\"\\x0a.%s \"\n", $1 }'
  for w in '.^b ' '.^c ' '.^f ' '.^r dev ' '.^# ' '.so ' '.de ' '..' '.if ' '.ie ' '.el ' \
    '.if !' "'\\\$1'" '\n(.$=' '\n(.$>' ' n ' ' t ' '\fB' '\fI' '\fR' '\fP' '\*(' \
    '\n(' "\\h'" '\$1' '\$9' '\(em' '\(' '\e' '\c' '\&' '\%' '\|' '\^' '\k' '\s' \
    '\"' ',fP' ',tP' 'LH' 'CH' 'RH' 'LF' 'CF' 'RF' '32767' '-32768' '65536'; do
    printf '"%s"\n' "$(printf '%s' "$w" | sed 's/\\/\\\\/g; s/"/\\"/g')"
  done
} > "$out/morl.dict"
echo "morl.dict: $(wc -l < "$out/morl.dict") words"
for t in morl_document morl_library morl_regex glyphmap_stream unstrike_stream; do
  echo "$t: $(ls "$out/$t" | wc -l) seeds"
done
