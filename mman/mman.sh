#!/bin/sh
# mman: finds a manual page by name, as the system's viewer does, and shows it through
# manprep and morl -man: in the pager with bold and underline, or as plain text.
#
#   mman [-w] [-T pager|plain|ansi] [section] name
#
# The programs are taken from the directory of this script when they are there, else from
# PATH; the formatter finds its library itself (MORLLIB, else the installed one).

prog=${0##*/}
here=${0%/*}
[ "$here" = "$0" ] && here=.
lib=${MORLLIB-@MORL_LIBDIR@}
# The manual tree of the suite's own pages, beside the directory of the programs.
own=$here/../@CMAKE_INSTALL_MANDIR@

usage() {
    printf '%s usage: [-w] [-T pager|plain|ansi] [section] name\n' "$prog" >&2
    exit 1
}

# The suite's programs: beside this script, or on PATH.
tool() {
    if [ -x "$here/$1" ]; then printf '%s\n' "$here/$1"; else printf '%s\n' "$1"; fi
}

where=0
mode=
while [ $# -gt 0 ]; do
    case $1 in
    -w) where=1 ;;
    -T) [ $# -ge 2 ] || usage; mode=$2; shift ;;
    -T*) mode=${1#-T} ;;
    --) shift; break ;;
    -?*) usage ;;
    *) break ;;
    esac
    shift
done
case $mode in
'' | pager | plain | ansi) ;;
*) usage ;;
esac
case $# in
1) section= name=$1 ;;
2) section=$1 name=$2 ;;
*) usage ;;
esac
[ -n "$name" ] || usage

# The manual trees: MANPATH, else what manpath says, else the standard directories. An empty
# element of MANPATH stands for the standard ones.
standard=/usr/local/share/man:/usr/local/man:/usr/share/man
if [ -n "${MANPATH-}" ]; then
    path=$MANPATH
    case $path in
    :*) path=$standard$path ;;
    esac
    case $path in
    *:) path=$path$standard ;;
    esac
    case $path in
    *::*) path=${path%%::*}:$standard:${path#*::} ;;
    esac
elif command -v manpath >/dev/null 2>&1 && path=$(manpath 2>/dev/null) && [ -n "$path" ]; then
    :
else
    path=$standard
fi
# The suite's own pages first, where it is installed: a page of the suite is the one of the
# programs this viewer runs.
if [ -d "$own/man1" ]; then
    path=$own:$path
fi

# Sections in the usual order; a section named on the command line is the only one searched,
# and it also finds pages whose section only begins with it (1 finds 1ssl).
if [ -n "$section" ]; then
    sections=$section
else
    sections="1 n l 8 3 0 2 5 4 9 6 7"
fi

find_page() {
    # A name with a slash is a file.
    case $name in
    */*) [ -f "$name" ] && { printf '%s\n' "$name"; return 0; }; return 1 ;;
    esac
    for s in $sections; do
        first=${s%"${s#?}"}
        oldifs=$IFS
        IFS=:
        for d in $path; do
            IFS=$oldifs
            [ -n "$d" ] || continue
            for f in "$d/man$first/$name.$s" "$d/man$first/$name.$s".*; do
                [ -f "$f" ] && { printf '%s\n' "$f"; return 0; }
            done
            for f in "$d/man$first/$name.$s"*; do
                [ -f "$f" ] && { printf '%s\n' "$f"; return 0; }
            done
        done
        IFS=$oldifs
    done
    return 1
}

if ! page=$(find_page); then
    printf '%s: no manual entry for %s\n' "$prog" "$name" >&2
    exit 16
fi
if [ "$where" = 1 ]; then
    printf '%s\n' "$page"
    exit 0
fi

manprep=$(tool manprep)
morl=$(tool morl)

# The page's source: manprep reads plain and gzip-compressed pages itself; other compressed
# pages are unpacked in front of it, from the manual tree, where their .so lines point. It
# is told how morl marks the fonts ($marks), which sets how long a word morl can hold.
marks=-fb
source_page() {
    case $page in
    *.bz2) (cd "${page%/*}/.." && bzip2 -dc) <"$page" | "$manprep" "$marks" - ;;
    *.xz | *.lzma) (cd "${page%/*}/.." && xz -dc) <"$page" | "$manprep" "$marks" - ;;
    *.zst) (cd "${page%/*}/.." && zstd -dcq) <"$page" | "$manprep" "$marks" - ;;
    *.Z) (cd "${page%/*}/.." && gzip -dc) <"$page" | "$manprep" "$marks" - ;;
    *) "$manprep" "$marks" "$page" ;;
    esac
}

# A terminal type without a device file of its own is shown as a plain terminal, and so is a
# UTF-8 terminal type where the locale does not say UTF-8: the pager would show its glyphs as
# bytes.
if [ ! -f "$lib/${TERM:-dumb}.dev" ]; then
    TERM=dumb
    export TERM
elif [ "$lib/$TERM.dev" -ef "$lib/xterm.dev" ]; then
    case ${LC_ALL:-${LC_CTYPE:-${LANG:-}}} in
    *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
    *)
        TERM=dumb
        export TERM
        ;;
    esac
fi

# The pages joined into one document for the pager, as a reader scrolls through it: the
# header of the first page at the top, the footer of the last at the end, and no form feed.
# The formatter's margins are fixed: a page starts with two blank lines (the first after the
# form feed), the header and two blank lines, and ends with two blank lines, the footer and
# a blank line. Between pages those go; blank lines that ended a page early stand for one.
# The font strings of a line dropped are kept for the next line written.
joined() {
    awk '
    function blank(s) { gsub(/\033\[[0-9;]*m/, "", s); return s ~ /^ *$/ }
    function marks(s,    m) {
        m = ""
        while (match(s, /\033\[[0-9;]*m/)) {
            m = m substr(s, RSTART, RLENGTH)
            s = substr(s, RSTART + RLENGTH)
        }
        return m
    }
    function put(s,    i) {
        for (i = 1; i <= h; i++) {
            print kept hb[i]
            kept = ""
        }
        h = 0
        print kept s
        kept = ""
    }
    /^(\033\[[0-9;]*m)*\f/ {
        for (i = 1; i <= h; i++) kept = kept marks(hb[i])
        for (i = 1; i <= n; i++) kept = kept marks(q[i])
        kept = kept marks($0)
        if (h > 0) hb[h = 1] = ""
        n = 0
        skip = 4
        next
    }
    skip > 0 { skip--; kept = kept marks($0); next }
    {
        q[++n] = $0
        if (n > 4) {
            if (blank(q[1])) hb[++h] = q[1]; else put(q[1])
            for (i = 1; i < n; i++) q[i] = q[i + 1]
            n--
        }
    }
    END {
        for (i = 1; i <= h; i++) kept = kept marks(hb[i])
        h = 0
        for (i = 1; i <= n; i++) put(q[i])
    }'
}

if [ -z "$mode" ] && [ ! -t 1 ]; then
    mode=plain
fi
pager=${MANPAGER:-${PAGER:-less}}
case $mode in
plain) source_page | "$morl" -man | "$(tool unstrike)" - ;;
ansi) marks=-fe && source_page | "$morl" -fe -man | "$(tool glyphmap)" -d ansi ;;
*)
    # less shows an overstrike of a character of several bytes as its bytes: it gets the
    # fonts as ANSI strings instead, which it passes on with -R.
    first=${pager%% *}
    case ${first##*/} in
    less) marks=-fe && source_page | "$morl" -fe -man | "$(tool glyphmap)" -d ansi | joined | $pager -R ;;
    *) source_page | "$morl" -man | joined | $pager ;;
    esac
    ;;
esac
