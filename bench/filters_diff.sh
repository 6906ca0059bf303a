#!/bin/sh
# Differential check of two builds of the filters: the same runs of unstrike and of glyphmap
# from both, compared in standard output, standard error and exit status, byte for byte.
#
# usage: bench/filters_diff.sh olddir newdir [seeds]
#
# olddir and newdir each hold an unstrike and a glyphmap (say, a build of an older revision
# kept outside the tree, and the build directory). The inputs are made in a temporary
# directory, removed at the end unless a run differs:
#   - formatter output as overstrikes and in the escape form (filtertext in inputs.sh);
#   - for each of `seeds` seeds (default 20), random streams over small alphabets dense in
#     the bytes that matter (backspace, underscore, newline, ESC, the font letters, the zero
#     byte, 0xff), at lengths on both sides of the usual buffer sizes, and random bytes of
#     every value;
#   - random streams of the escape form in runs as words make them (randunits in inputs.sh);
#   - hand-made edges: lines of 2047 to 2049 characters and longer ones, in dash mode over
#     the underline row, plain and overstruck; overstrikes and pairs at every offset of a
#     line; a lone ESC, ESC and a letter at the end of an input; marks across the edges of
#     64-byte stretches and of blocks, a marked ESC, a letter that is no font letter in a run of
#     marks; an input without its last newline; an empty input;
# each given on standard input and as files (two in a row, a missing one after them, a
# directory, "-"), in every mode of unstrike and with several devices and fonts of the shipped
# glyphmap.cf, with output to a file, to a full device (/dev/full where there is one), to a
# closed descriptor and to a pipe closed after 100 bytes.
#
# Output that fails part-way is compared only for inputs that draw no message: how far a filter
# gets before it notices depends on the size of its output buffer, and so does the number of
# messages it has written by then.
#
# It prints the number of runs compared and every run that differed (kept, with both sides'
# outputs, in the directory it names); the exit status is 1 when any differed.
set -eu

[ $# -ge 2 ] || { echo "usage: $0 olddir newdir [seeds]" >&2; exit 2; }
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
seeds=${3:-20}
for dir in "$old" "$new"; do
    for prog in unstrike glyphmap; do
        [ -x "$dir/$prog" ] || { echo "$0: $dir/$prog is not an executable" >&2; exit 1; }
    done
done
here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C
tmp=$(mktemp -d)
keep=
trap '[ -n "$keep" ] || rm -rf "$tmp"' EXIT
. "$here/inputs.sh"

# Both builds read the shipped configuration under one relative name, so that the messages
# that name it are alike; MORLLIB points there for the runs without -c.
cd "$tmp"
cp "$here/../lib/glyphmap.cf" glyphmap.cf
MORLLIB=.
export MORLLIB
mkdir in adir

runs=0
differ=0
path=$PATH

# run side how prog input args...: one run of prog from the side's build, with input on its
# standard input, output as `how` says (file, full, closed, pipe); writes out.side, err.side
# and st.side.
run() {
    side=$1 how=$2 prog=$3 input=$4
    shift 4
    # Found through PATH, both builds see the same command name.
    if [ "$side" = old ]; then PATH=$old:$path; else PATH=$new:$path; fi
    case $how in
    file) st=0; "$prog" "$@" < "$input" > "out.$side" 2> "err.$side" || st=$? ;;
    full) st=0; "$prog" "$@" < "$input" > /dev/full 2> "err.$side" || st=$?; : > "out.$side" ;;
    closed) st=0; "$prog" "$@" < "$input" >&- 2> "err.$side" || st=$?; : > "out.$side" ;;
    pipe)
        { st=0; "$prog" "$@" < "$input" 2> "err.$side" || st=$?; echo "$st" > "pst.$side"; } |
            head -c 100 > "out.$side"
        st=$(cat "pst.$side")
        ;;
    esac
    PATH=$path
    [ "$st" -ne 126 ] && [ "$st" -ne 127 ] || { echo "$0: $side/$prog did not start" >&2; exit 1; }
    echo "$st" > "st.$side"
}

# compare how prog input args...: the run from both builds; a difference is reported and its
# files kept.
compare() {
    run old "$@"
    run new "$@"
    runs=$((runs + 1))
    if cmp -s out.old out.new && cmp -s err.old err.new && cmp -s st.old st.new; then return; fi
    differ=$((differ + 1))
    keep=1
    mkdir -p "differ/$differ"
    echo "$*" > "differ/$differ/run"
    cp out.old out.new err.old err.new st.old st.new "differ/$differ/"
    echo "differs ($tmp/differ/$differ): $*"
}

# quiet prog input args...: whether the run draws no message and ends with status 0.
quiet() {
    prog=$1 input=$2
    shift 2
    "$new/$prog" "$@" < "$input" > /dev/null 2> err.q && [ ! -s err.q ]
}

# The inputs: the formatter's own forms first, then random and hand-made streams.
filtertext overstrike > in/text.os
filtertext escape > in/text.es
s=1
while [ "$s" -le "$seeds" ]; do
    for n in 1 2 7 4095 4096 4097 8191 8193 65535 65536 65537 131075; do
        randbytes "$s$n" "$n" "97 98 95 95 8 8 8 10 32" > "in/os.$s.$n"
        randbytes "$s$n" "$n" "97 98 95 8 8 10 0 9 13 12 255" > "in/osx.$s.$n"
        randbytes "$s$n" "$n" "97 98 27 27 66 73 82 98 10 0 255" > "in/es.$s.$n"
        randunits "$s$n" "$n" > "in/eu.$s.$n"
    done
    randbytes "$s" 300000 "$(awk 'BEGIN { for (i = 0; i < 256; i++) printf "%d ", i }')" > "in/any.$s"
    s=$((s + 1))
done
awk 'BEGIN {
    for (n = 2046; n <= 2050; n++) {
        line = ""; for (i = 0; i < n; i++) line = line "x"
        printf "%s\n", line > ("in/long." n)
        printf "_\b%s\n", line > ("in/longul." n)
        printf "%s", line > ("in/longnonl." n)
    }
    line = ""; for (i = 0; i < 70000; i++) line = line (i % 3 ? "y" : "_\by")
    printf "%s\n%s\n", line, line > "in/longer"
    # Marks at every place of a run of bytes decided at once: after k blanks an underlined bold
    # character, an underscore struck over and a pair just before the line end; then a line of
    # blanks and a pair, and one that begins with a backspace.
    for (k = 0; k <= 70; k++) {
        pad = sprintf("%" (k + 1) "s", "")
        printf "%s_\b_\bx\bx\bx_\b_\b\n%s_\b\n\b%s\n", pad, pad, pad > "in/marks"
    }
    # Overstruck lines about as long as the underline row, with the row left in the middle of a
    # run of marks.
    for (n = 2040; n <= 2050; n++) {
        line = ""; for (i = 0; i < n; i++) line = line (i % 2 ? "y\by" : "_\bz")
        printf "ab\n%s\n", line > ("in/longos." n)
    }
}'
printf '' > in/empty
printf 'abc' > in/nonl
printf '_\b' > in/ulend
printf '_\b\n_\b' > in/ulnl
printf '\b\b\bx\n' > in/bs
printf 'a\033' > in/esc1
printf 'a\033B' > in/esc2
printf 'a\033x' > in/esc3
printf '\033B\033\033\033x\033Ba\nb\033R\n' > in/esc4
# Marks at every place of a 64-byte stretch and of a block's end: a run of bold marks across
# the edge, a marked ESC, and a letter that is no font letter in a run of marks.
awk 'BEGIN {
    for (n = 58; n <= 66; n++) {
        pad = ""; for (i = 0; i < n; i++) pad = pad "a"
        printf "%s\033Bx\033By\033Bz\n", pad > "in/escedge"
        printf "%s\033B\033\033Bx\033I\033b\n", pad > "in/escedge"
        printf "%s\033Bx\033Qy\033Bz\033\033w\n", pad > "in/escedge"
    }
    for (n = 65530; n <= 65536; n++) {
        pad = ""; for (i = 0; i < n; i++) pad = pad "a"
        printf "%s\033Bx\033By\033Bz\n", pad > ("in/escblock." n)
    }
}'

for input in in/*; do
    quiet=
    for args in "" "-" "-U"; do
        # $args is one word or none.
        compare file unstrike "$input" $args
        compare file unstrike in/empty $args "$input" "$input"
        if quiet unstrike "$input" $args; then
            compare full unstrike "$input" $args
            compare closed unstrike "$input" $args
            compare pipe unstrike "$input" $args
        fi
    done
    for args in "" "-d lp" "-d plain" "-d laser" "-d lp -f cond" "-c glyphmap.cf -d vt-it"; do
        compare file glyphmap "$input" $args
        compare file glyphmap in/empty $args "$input" "$input"
        if quiet glyphmap "$input" $args; then
            compare full glyphmap "$input" $args
            compare closed glyphmap "$input" $args
            compare pipe glyphmap "$input" $args
        fi
    done
done

# Operands and options that stop a run or end it early.
for prog in unstrike glyphmap; do
    compare file "$prog" in/nonl in/nonl missing in/nonl
    compare file "$prog" in/nonl in/nonl adir in/nonl
    compare file "$prog" in/nonl -
    compare file "$prog" adir
    compare file "$prog" in/nonl -x
done
compare file unstrike in/nonl -Uanything in/nonl
compare file glyphmap in/nonl -h
compare file glyphmap in/nonl -d nodevice
compare file glyphmap in/nonl -c nofile
compare file glyphmap in/nonl -d lp -f nofont

echo "$runs runs compared, $differ differed"
[ "$differ" -eq 0 ]
