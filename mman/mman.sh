#!/bin/sh
# mman: finds a manual page by name, as the system's viewer does, and shows it through
# manprep and morl -man: in the pager with bold and underline, or as plain text.
#
#   mman [-w] [-T plain|ansi] [section] name
#
# The programs are taken from the directory of this script when they are there, else from
# PATH; the formatter finds its library itself (MORLLIB, else the installed one).

prog=${0##*/}
here=${0%/*}
[ "$here" = "$0" ] && here=.
lib=${MORLLIB-@MORL_LIBDIR@}

usage() {
    printf '%s usage: [-w] [-T plain|ansi] [section] name\n' "$prog" >&2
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
'' | plain | ansi) ;;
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
# pages are unpacked in front of it, from the manual tree, where their .so lines point.
source_page() {
    case $page in
    *.bz2) (cd "${page%/*}/.." && bzip2 -dc) <"$page" | "$manprep" - ;;
    *.xz | *.lzma) (cd "${page%/*}/.." && xz -dc) <"$page" | "$manprep" - ;;
    *.zst) (cd "${page%/*}/.." && zstd -dcq) <"$page" | "$manprep" - ;;
    *.Z) (cd "${page%/*}/.." && gzip -dc) <"$page" | "$manprep" - ;;
    *) "$manprep" "$page" ;;
    esac
}

# A terminal type without a device file of its own is shown as a plain terminal.
if [ ! -f "$lib/${TERM:-dumb}.dev" ]; then
    TERM=dumb
    export TERM
fi

if [ -z "$mode" ] && [ ! -t 1 ]; then
    mode=plain
fi
case $mode in
plain) source_page | "$morl" -man | "$(tool unstrike)" - ;;
ansi) source_page | "$morl" -fe -man | "$(tool glyphmap)" -d ansi ;;
*) source_page | "$morl" -man | ${MANPAGER:-${PAGER:-less}} ;;
esac
