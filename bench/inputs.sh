# Inputs shared by the whole-process benchmarks; sourced. Everything is made at run time in a
# directory the caller names and removes; nothing generated or read from the system is kept.
#
# Every document for morl ends with the line $endline, a .tm request whose text reaches
# standard error only when the formatter has read its whole input: reached_end (timing.sh)
# looks for it, so that a run stopped part-way by a fatal message never counts as a fast one.

endtext='bench: end of input'
endline=".tm $endtext"

# repeat block megabytes: the block written again and again to about `megabytes` MB (whole
# blocks, at least one), then the end line.
repeat() {
    size=$(wc -c < "$1")
    want=$(($2 * 1048576))
    n=0
    while :; do
        cat "$1"
        n=$((n + size))
        [ "$n" -lt "$want" ] || break
    done
    echo "$endline"
}

# pageblock root dir: dir/block, about 8 MB of the installed pages of sections 1, 5, 7 and 8
# of root, the first of each stem in name order, decompressed one after the other, pages that
# only name another (.so) left out; dir/page is a scratch file.
pageblock() {
    _stems=' '
    : > "$2/block"
    for _page in "$1"/man1/* "$1"/man5/* "$1"/man7/* "$1"/man8/*; do
        [ "$(wc -c < "$2/block")" -lt 8388608 ] || break
        [ -f "$_page" ] && [ ! -L "$_page" ] || continue
        _stem=${_page##*/}
        _stem=${_stem%%[-_.]*}
        case $_stems in *" $_stem "*) continue ;; esac
        _stems="$_stems$_stem "
        gzip -cdf "$_page" 2> /dev/null > "$2/page" || continue
        case $(head -c 4 "$2/page") in .so*) continue ;; esac
        cat "$2/page" >> "$2/block"
    done
}

# manpages dir bytes count [morl]: decompresses installed manual pages into dir/1, dir/2, ...
# until they hold about `bytes` bytes together or number `count` (0: any number), and lists their paths in dir/list. The pages come from
# sections 1, 5, 7 and 8 of $MANPAGES_ROOT (default /usr/share/man) in name order, the first
# of each stem (the name up to its first '-', '_' or '.', so that one large family of generated
# pages does not fill the sample), and only pages written for -man that define nothing of their
# own: no macros, strings, registers or diversions, no included files, and no tables,
# equations or pictures for a preprocessor. With a formatter named, only pages that it formats
# without a message are taken (with -man and the environment of the caller). Sets npages.
manpages() {
    mkdir -p "$1"
    : > "$1/list"
    echo "$endline" > "$1/end"
    root=${MANPAGES_ROOT:-/usr/share/man}
    have=0
    npages=0
    stems=' '
    for page in "$root"/man1/* "$root"/man5/* "$root"/man7/* "$root"/man8/*; do
        [ "$have" -lt "$2" ] && { [ "$3" -eq 0 ] || [ "$npages" -lt "$3" ]; } || break
        [ -f "$page" ] || continue
        stem=${page##*/}
        stem=${stem%%[-_.]*}
        case $stems in *" $stem "*) continue ;; esac
        stems="$stems$stem "
        # gzip -cdf passes an uncompressed page through unchanged.
        gzip -cdf "$page" 2> /dev/null | awk '
            NR == 1 && /^'"'"'\\" *[egprtv]+[ \t]*$/ { bad = 1 }
            /^[.'"'"'][ \t]*(de|de1|am|ds|nr|als|rn|di|da|so|mso|ig|TS|EQ|PS|Dd)([ \t]|$)/ { bad = 1 }
            /^\.TH[ \t]/ { th = 1 }
            { print }
            END { exit !(th && !bad) }' > "$1/page" || continue
        if [ -n "${4:-}" ]; then
            "$4" -man "$1/page" "$1/end" > /dev/null 2> "$1/err" || continue
            lines=0
            while IFS= read -r line; do lines=$((lines + 1)); done < "$1/err"
            [ "$lines" -eq 1 ] && reached_end "$1/err" || continue
        fi
        npages=$((npages + 1))
        mv "$1/page" "$1/$npages"
        echo "$page" >> "$1/list"
        have=$((have + $(wc -c < "$1/$npages")))
    done
    rm -f "$1/page" "$1/end" "$1/err"
    [ "$npages" -gt 0 ] || { echo "no manual pages found under $root" >&2; return 1; }
}

# mspaper: about 1 MB of source for -ms on standard output, without the end line: numbered
# sections with subsections, indented and flush paragraphs of filled text with some bold,
# italic and hyphenated words, now and then a bulleted list or a display.
mspaper() {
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
                        out = out ".IP \\(bu\nItem " i " of the list, with a few " \
                              w[int(rand() * nw) + 1] " words.\n";
                    out = out ".LP\n";
                } else {
                    out = ".DS\nmorl -ms paper.ms | unstrike\nmorl -fe -ms paper.ms | glyphmap\n.DE\n";
                }
                n += length(out); printf "%s", out;
            }
        }
    }'
}

# plaintext: about 1 MB of filled text with no requests and no escapes on standard output,
# without the end line: paragraphs of lines of 40 to 75 characters, sentence ends now and then,
# a blank line between paragraphs.
plaintext() {
    awk 'BEGIN {
        srand(11);
        split("the of a and to in is was that for it with as his on be at by had not are but " \
              "from or have an they which one you were her all she there would their we him " \
              "been has when who will more no if out so said what up its about into than them " \
              "can only other new some could time these two may then do first any my now such " \
              "like our over man me even most made after also did many before must through", \
              w, " ");
        nw = 100; n = 0;
        while (n < 1048576) {
            nl = 3 + int(rand() * 8);
            for (l = 0; l < nl; l++) {
                line = ""; len = 40 + int(rand() * 36);
                while (length(line) < len) {
                    word = w[int(rand() * nw) + 1];
                    if (line == "") word = toupper(substr(word, 1, 1)) substr(word, 2);
                    line = (line == "" ? "" : line " ") word;
                    if (rand() < 0.08) line = line (rand() < 0.8 ? "." : ",");
                }
                print line; n += length(line) + 1;
            }
            print ""; n++;
        }
    }'
}

# filtertext form: about 1 MB of formatter output on standard output, lines of up to 72
# columns of words, 15 % of them bold and 15 % italic: as overstrikes when form is overstrike
# (bold c BS c BS c, italic _ BS c), in the escape form when it is escape (ESC B before every
# character of a bold word, ESC I before every letter of an italic one).
filtertext() {
    awk -v form="$1" 'BEGIN {
        srand(1);
        split("the of formatter line page text filter device font bold italic roman header", w, " ");
        n = 0; col = 0; line = "";
        while (n < 1048576) {
            word = w[int(rand() * 13) + 1]; kind = rand(); out = "";
            for (i = 1; i <= length(word); i++) {
                c = substr(word, i, 1);
                if (kind < 0.15) out = out (form == "escape" ? "\033B" c : c "\b" c "\b" c);
                else if (kind < 0.30) out = out (form == "escape" ? "\033I" c : "_\b" c);
                else out = out c;
            }
            if (col + length(word) + 1 > 72) { print line; n += length(line) + 1; line = ""; col = 0 }
            line = (col == 0 ? "" : line " ") out; col += length(word) + 1;
        }
        print line;
    }'
}

# randbytes seed count codes: `count` bytes on standard output, each drawn at random from the
# decimal byte values in the word list codes (a value given twice is drawn twice as often).
randbytes() {
    awk -v seed="$1" -v count="$2" -v codes="$3" 'BEGIN {
        srand(seed); n = split(codes, c, " ");
        for (i = 0; i < count; i++) printf "%c", c[int(rand() * n) + 1];
    }'
}

# randunits seed count: about `count` bytes of the escape form on standard output, in runs
# as words make them: plain bytes, marks of each font, and now and then a letter that is no
# font letter (ESC among them), a marked ESC or a lone ESC.
randunits() {
    awk -v seed="$1" -v count="$2" 'BEGIN {
        srand(seed); n = 0;
        plain[1] = "a"; plain[2] = "b"; plain[3] = " "; plain[4] = "\n";
        font[1] = "B"; font[2] = "I"; font[3] = "R";
        odd[1] = "\033"; odd[2] = "b"; odd[3] = "x"; odd[4] = "\n";
        while (n < count) {
            kind = int(rand() * 32); len = 1 + int(rand() * 24);
            for (i = 0; i < len; i++) {
                if (kind < 14) out = plain[1 + int(rand() * 4)];
                else if (kind < 30) out = "\033" font[1 + kind % 3] plain[1 + int(rand() * 4)];
                else if (kind == 30) out = "\033" odd[1 + int(rand() * 4)] odd[1 + int(rand() * 4)];
                else out = rand() < 0.5 ? "\033" : "B";
                printf "%s", out; n += length(out);
            }
        }
    }'
}
