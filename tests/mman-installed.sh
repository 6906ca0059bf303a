#!/bin/sh
# The viewer as installed, and its pager when that is less: the suite installed into a
# temporary prefix finds its own pages there, with MANPATH naming no tree of them; a pager
# named less gets bold and underline as ANSI strings and -R, since it shows an overstrike of
# a character of several bytes as its bytes, and the pages joined without form feeds.
#
#   mman-installed.sh BUILD-DIR LIB-DIR WORK-DIR
set -u
build=$1 lib=$2 work=$3
fail() {
    printf 'FAIL %s\n' "$1" >&2
    exit 1
}
rm -rf "$work" && mkdir -p "$work/bin" "$work/empty" || exit 1
cmake --install "$build" --prefix "$work/prefix" >/dev/null || fail "cmake --install"
for page in man1/mman.1 man1/morl.1 man7/morl.7; do
    [ -f "$work/prefix/share/man/$page" ] || fail "no $page in the installed manual tree"
done
got=$(MANPATH="$work/empty" "$work/prefix/bin/mman" -w mman) || fail "mman -w mman: status $?"
case $got in
"$work/prefix/bin/../share/man/man1/mman.1") ;;
*) fail "mman -w mman printed $got" ;;
esac
got=$(MANPATH="$work/empty" "$work/prefix/bin/mman" -w 7 morl) || fail "mman -w 7 morl: status $?"
case $got in
*/share/man/man7/morl.7) ;;
*) fail "mman -w 7 morl printed $got" ;;
esac

# A stand-in for less that says how it was called and passes its input on.
printf '#!/bin/sh\necho "less $*"\ncat\n' >"$work/bin/less" && chmod +x "$work/bin/less"
mkdir -p "$work/man/man1"
{
    printf '.TH UTF 1\n.SH NAME\nutf \\- \\fB\342\200\234quoted\342\200\235\\fR\n.nf\n'
    i=0
    while [ $i -lt 80 ]; do
        echo "line $i"
        i=$((i + 1))
    done
} >"$work/man/man1/utf.1"
out=$(MANPATH="$work/man" MANPAGER= PAGER= PATH="$work/bin:$PATH" MORLLIB="$lib" TERM=xterm \
    "$build/mman" -T pager utf) || fail "mman -T pager utf: status $?"
printf '%s\n' "$out" | head -n 1 | grep -qx 'less -R' || fail "less was not called with -R"
printf '%s\n' "$out" | grep -q "$(printf '\033\\[[0-9;]*m\342\200\234quoted\342\200\235')" ||
    fail "no ANSI bold around the UTF-8 characters"
printf '%s\n' "$out" | grep -q "$(printf '\010')" && fail "overstrikes written for less"
printf '%s\n' "$out" | grep -q "$(printf '\f')" && fail "a form feed written for less"
[ "$(printf '%s\n' "$out" | grep -c 'UTF(1)')" = 2 ] || fail "not one header and one footer"
exit 0
