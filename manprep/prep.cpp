// The translation of a document line by line: requests and macro calls, conditions and their
// blocks, definitions, included pages, and text lines re-broken to the formatter's line length.
#include "manprep/manprep.h"

#include <cstdlib>
#include <cstring>

namespace
{

// A control line taken apart: its name and the text of its arguments.
struct Ctl {
    const char *name;
    int nlen;
    const char *args;
    int alen;
    int ctx;
};

typedef void (*Handler)(Prep *p, Ctl *c);

int Isblank(char c)
{
    return c == ' ' || c == '\t';
}

// Whether c closes a sentence's punctuation, or is the zero byte (as strchr finds it).
int Closepunct(char c)
{
    return c == ']' || c == ')' || c == '\'' || c == '"' || c == '*' || c == '\0';
}

// Whether c ends a sentence (colon too when colon), or is the zero byte.
int Endpunct(char c, int colon)
{
    return c == '.' || c == '!' || c == '?' || (colon && c == ':') || c == '\0';
}

int Is(const Ctl *c, const char *name)
{
    return c->nlen == (int)strlen(name) && memcmp(c->name, name, c->nlen) == 0;
}

// --- output ---

void Write(Prep *p, const char *s, int len)
{
    fwrite_unlocked(s, 1, len, p->out);
}

// Writes one line of the translation: inside a macro with the conditions of its blocks in
// front, and kept with the macro's body for a later .am.
void Emit(Prep *p, const char *s, int len, int ctx)
{
    if (ctx == INMACRO) {
        if (p->defdrop) return;
        if (p->prefixlen + len > FORMLINE) Warn(p, "macro line too long for the formatter", s, len);
        Write(p, p->prefix, p->prefixlen);
        if (p->defmacro >= 0) {
            Pagemacro *m = &p->macros[p->defmacro];
            if (m->bodylen >= 0 && p->bodyused + p->prefixlen + len + 1 <= BODYMAX) {
                memcpy(p->bodies + p->bodyused, p->prefix, p->prefixlen);
                memcpy(p->bodies + p->bodyused + p->prefixlen, s, len);
                p->bodyused += p->prefixlen + len;
                p->bodies[p->bodyused++] = '\n';
                m->bodylen += p->prefixlen + len + 1;
            } else {
                m->bodylen = -1;
            }
        }
    } else if (len > FORMLINE) {
        Warn(p, "line too long for the formatter", s, len);
    }
    Write(p, s, len);
    putc_unlocked('\n', p->out);
}

// Whether a text ends a sentence where the formatter looks for it, at the end of its line.
int Endsentence(const char *s, int len)
{
    int i = len;
    while (i > 0 && Closepunct(s[i - 1]))
        i--;
    return i > 0 && Endpunct(s[i - 1], 1);
}

int Blankonly(const char *s, int len)
{
    for (int i = 0; i < len; i++)
        if (!Isblank(s[i])) return 0;
    return 1;
}

// Whether a text ends in a colon, closing punctuation aside.
int Endscolon(const char *s, int len)
{
    while (len > 0 && Closepunct(s[len - 1]))
        len--;
    return len > 0 && s[len - 1] == ':';
}

// Whether the formatter would widen the blank after the end of a text line the richer
// formatters do not: after a colon always, after any end of a sentence where the page sets
// no space of its own between sentences.
int Widensend(const Prep *p, const char *s, int len)
{
    return p->nosentence ? Endsentence(s, len) : Endscolon(s, len);
}

// The first two blanks in a row in s, or null; eight places at a time while none of them
// starts a pair.
const char *Twoblanks(const char *s, int len)
{
    int i = 0;
    for (; i + 9 <= len; i += 8) {
        uint64_t x, y;
        memcpy(&x, s + i, 8);
        memcpy(&y, s + i + 1, 8);
        uint64_t z = (x ^ 0x2020202020202020u) | (y ^ 0x2020202020202020u);
        if (((z - 0x0101010101010101u) & ~z & 0x8080808080808080u) != 0) break;
    }
    for (; i + 1 < len; i++)
        if (s[i] == ' ' && s[i + 1] == ' ') return s + i;
    return nullptr;
}

// The blanks after each end of a sentence inside s (a period, question or exclamation
// mark, closing punctuation aside) made one. Returns the new length.
int Sentenceblanks(char *s, int len)
{
    // Up to the first two blanks in a row the text stays as it is.
    const char *two = Twoblanks(s, len);
    if (two == nullptr) return len;
    int n = (int)(two - s) + 1;
    for (int i = n; i < len; i++) {
        if (s[i] == ' ' && n > 0 && s[n - 1] == ' ') {
            int k = n - 1;
            while (k > 0 && Closepunct(s[k - 1]))
                k--;
            if (k > 0 && Endpunct(s[k - 1], 0) && Runbefore(s, k - 1) % 2 == 0) continue;
        }
        s[n++] = s[i];
    }
    return n;
}

// A long text line in fill mode, re-broken at single blanks into lines the formatter reads
// whole; never after the end of a sentence, whose line end would widen the blank.
void Rebreak(Prep *p, const char *s, int len)
{
    int start = 0;
    while (len - start > FORMLINE) {
        int lead = s[start] == '.' || s[start] == '\'' ? 2 : 0;
        int cut = -1;
        for (int i = start + 1; i < len - 1 && i - start + lead <= FORMLINE; i++)
            if (s[i] == ' ' && s[i - 1] != ' ' && s[i + 1] != ' ' && s[i - 1] != '\\' &&
                !Endsentence(s + start, i - start))
                cut = i;
        if (lead) Write(p, "\\&", 2);
        if (cut < 0) {
            // One word longer than the line: cut between two escapes, the word kept whole
            // by the continuation escape at the end of the piece.
            char piece[FORMLINE + 1];
            int k = Escapecut(s + start, len - start, FORMLINE - lead - 2);
            if (k == 0) break;
            memcpy(piece, s + start, k);
            memcpy(piece + k, "\\c", 2);
            Emit(p, piece, k + 2, TOPLEVEL);
            start += k;
            continue;
        }
        Emit(p, s + start, cut - start, TOPLEVEL);
        start = cut + 1;
    }
    if (start > 0 && (s[start] == '.' || s[start] == '\'')) Write(p, "\\&", 2);
    Emit(p, s + start, len - start, TOPLEVEL);
}

void Doline(Prep *p, const char *s, int len, int ctx);

// A text line that begins with a motion to the left (the generators' hanging bullets,
// \h'-04'\(bu\h'+03'): the line starts that many columns out, by a temporary indent.
int Hangout(Prep *p, const char *s, int len, int ctx)
{
    int r = 0;
    while (r < len && s[r] == '\\')
        r++;
    if (r == 0 || !Isescape(r, ctx) || r + 2 >= len || s[r] != 'h' || s[r + 1] != '\'') return 0;
    int end = r + 2;
    while (end < len && s[end] != '\'')
        end++;
    long v;
    if (end >= len || s[r + 2] != '-' || !Evalnumber(p, s + r + 3, end - r - 3, 24, &v) || v <= 0)
        return 0;
    char line[32];
    int n = snprintf(line, sizeof line, ".ti -%ld", (v + 12) / 24);
    Emit(p, line, n, ctx);
    return end + 1;
}

// A no-fill line in roman, its blanks made the word's own (\0) so that the formatter writes
// it whole, as the richer formatters do, where it is wider than the line; a zero-width \&
// in front of leading blanks keeps the line from starting with a blank, which would put an
// empty word before the wide one. The result is in spare; its length, or 0 when the line
// stays as it is.
int Unbroken(Prep *p, int n)
{
    const char *w = p->work;
    if (p->font != 'R' || n > 120 || memchr(w, '\t', n) != nullptr || memchr(w, ' ', n) == nullptr)
        return 0;
    for (int i = 0; i + 1 < n; i++)
        if (w[i] == '\\' && w[i + 1] == 'f') return 0;
    int m = 0;
    if (w[0] == ' ') {
        p->spare[m++] = '\\';
        p->spare[m++] = '&';
    }
    for (int i = 0; i < n; i++) {
        if (w[i] == ' ') {
            p->spare[m++] = '\\';
            p->spare[m++] = '0';
        } else {
            p->spare[m++] = w[i];
        }
    }
    return m <= FORMLINE && m > n ? m : 0;
}

void Textline(Prep *p, const char *s, int len, int ctx)
{
    int skip = len > 3 && s[0] == '\\' ? Hangout(p, s, len, ctx) : 0;
    s += skip;
    len -= skip;
    int n = 0;
    if (!Translate(p, s, len, ctx, p->work, &n, WORKMAX)) Warn(p, "line too long", s, len);
    int fit = ctx == TOPLEVEL ? Fitwords(p, p->work, n, p->font, p->spare, WORKMAX) : 0;
    if (fit > 0) {
        memcpy(p->work, p->spare, fit);
        n = fit;
    }
    if (ctx == INMACRO) {
        // An empty line would end the macro's text when it is played.
        if (n == 0)
            Emit(p, ".sp", 3, ctx);
        else
            Emit(p, p->work, n, ctx);
        return;
    }
    // A colon at the end of a line ends no sentence for the richer formatters, nor does any
    // end where the page sets no sentence space: the zero-width \& keeps the formatter from
    // widening the blank after it.
    if (Widensend(p, p->work, n) && n + 2 <= WORKMAX) {
        memcpy(p->work + n, "\\&", 2);
        n += 2;
    }
    // Where the page sets no sentence space, the richer formatters set one blank after a
    // sentence ended inside a filled line however many follow it.
    if (p->nosentence && p->fill) n = Sentenceblanks(p->work, n);
    // The font a line leaves behind, for the no-fill lines that follow.
    for (const char *b = p->work; n > 2;) {
        b = (const char *)memchr(b, '\\', p->work + n - 2 - b);
        if (b == nullptr) break;
        if (b[1] == 'f') p->font = b[2] == 'P' ? 'R' : b[2];
        b++;
    }
    // Words of filled text get the break points of their hyphenation.
    if (p->fill && p->centre == 0 && p->hyleft > 0 && p->hy.on) {
        int h = Hyphenate(p, p->work, n, p->spare, WORKMAX);
        if (h > 0) {
            memcpy(p->work, p->spare, h);
            n = h;
        }
    }
    int whole;
    if (p->centre > 0) {
        p->centre--;
        Emit(p, p->work, n, ctx);
    } else if (!p->fill && (whole = Unbroken(p, n)) > 0) {
        Emit(p, p->spare, whole, ctx);
    } else if (p->fill && n > FORMLINE) {
        Rebreak(p, p->work, n);
    } else {
        if (n > FORMLINE) Warn(p, "no-fill line too long for the formatter", s, len);
        Emit(p, p->work, n, ctx);
    }
}

// Writes a control line: "." and the name, then the arguments translated.
void Putcontrol(Prep *p, const char *name, int nlen, const char *args, int alen, int ctx)
{
    char *w = p->spare;
    int n = 0;
    w[n++] = '.';
    memcpy(w + n, name, nlen);
    n += nlen;
    if (alen > 0) {
        w[n++] = ' ';
        if (!Translate(p, args, alen, ctx, w, &n, WORKMAX)) Warn(p, "line too long", args, alen);
    }
    Emit(p, w, n, ctx);
}

// The arguments of a macro call, split as the richer formatters split them: "..." groups,
// and a doubled quote inside a group is a quote.
int Splitargs(const char *s, int len, const char *start[], int n[], int max)
{
    int count = 0, i = 0;
    while (count < max) {
        while (i < len && Isblank(s[i]))
            i++;
        if (i >= len) break;
        if (s[i] == '"') {
            start[count] = s + ++i;
            while (i < len && !(s[i] == '"' && (i + 1 >= len || s[i + 1] != '"')))
                i += s[i] == '"' ? 2 : 1;
            n[count] = (int)(s + i - start[count]);
            i++;
        } else {
            start[count] = s + i;
            while (i < len && !Isblank(s[i]))
                i++;
            n[count] = (int)(s + i - start[count]);
        }
        count++;
    }
    return count;
}

// Rewrites every doubled quote inside a quoted argument as the formatter's \(dq.
int Quotes(const char *s, int len, char *out, int max)
{
    int n = 0, inquote = 0, argstart = 1;
    for (int i = 0; i < len && n < max - 4; i++) {
        char c = s[i];
        if (!inquote && Isblank(c)) {
            argstart = 1;
            out[n++] = c;
            continue;
        }
        if (c == '"' && argstart && !inquote) {
            inquote = 1;
        } else if (c == '"' && inquote) {
            if (i + 1 < len && s[i + 1] == '"') {
                memcpy(out + n, "\\(dq", 4);
                n += 4;
                i++;
                argstart = 0;
                continue;
            }
            inquote = 0;
        }
        argstart = 0;
        out[n++] = c;
    }
    return n;
}

// The package's macros that join their arguments without blanks, each in its own font.
int Alternating(const char dst[2])
{
    static const char names[] = "BRRBIRRIBIIB";
    for (int k = 0; k < (int)sizeof names - 1; k += 2)
        if (names[k] == dst[0] && names[k + 1] == dst[1]) return 1;
    return 0;
}

// Arguments past the ninth, which the formatter would drop, folded into the ninth: between
// quotes with their blanks, or for the small-print macros, which hand their arguments on to
// another call, with backslash-blanks, which split no argument; a macro that joins its
// arguments without blanks gets them joined so. The rewritten text is in the work buffer's
// upper half; *folded is set when there were more.
int Nineargs(Prep *p, const char dst[2], const char **args, int alen, int *folded)
{
    *folded = 0;
    int blanks = 0;
    for (int i = 0; i < alen && blanks < 8; i++)
        blanks += Isblank((*args)[i]);
    if (blanks < 8) return alen;
    const char *start[64];
    int n[64];
    int count = Splitargs(*args, alen, start, n, 64);
    if (count <= 9) return alen;
    // A call of more than 64 arguments: the rest of the line goes into the last one.
    if (count == 64) n[63] = (int)(*args + alen - start[63]);
    *folded = 1;
    int join = !Alternating(dst);
    int wordblanks = dst[0] == 'S' && (dst[1] == 'M' || dst[1] == 'B');
    char *w = p->work + WORKMAX / 2;
    int m = 0;
    for (int k = 0; k < count && m + 2 * n[k] + 4 < WORKMAX / 2; k++) {
        if (k < 8) {
            int quote = n[k] == 0 || memchr(start[k], ' ', n[k]) != nullptr ||
                        memchr(start[k], '\t', n[k]) != nullptr;
            if (k > 0) w[m++] = ' ';
            if (quote) w[m++] = '"';
            memcpy(w + m, start[k], n[k]);
            m += n[k];
            if (quote) w[m++] = '"';
            continue;
        }
        if (k == 8) {
            w[m++] = ' ';
            if (!wordblanks) w[m++] = '"';
        } else if (join) {
            if (wordblanks) w[m++] = '\\';
            w[m++] = ' ';
        }
        for (int j = 0; j < n[k]; j++) {
            if (Isblank(start[k][j]) && wordblanks) w[m++] = '\\';
            w[m++] = Isblank(start[k][j]) ? ' ' : start[k][j];
        }
    }
    if (!wordblanks) w[m++] = '"';
    *args = w;
    return m;
}

// The package's macros that set their arguments in fonts, one after the other.
int Fontmacro(const char dst[2])
{
    // B, I, and the pairs of two of B, I and R that differ.
    char a = dst[0], b = dst[1];
    if (a == 'B' || a == 'I') return b == 0 || b == 'R' || (b == 'B' + 'I' - a);
    return a == 'R' && (b == 'B' || b == 'I');
}

// Blanks at the end of the last quoted argument that is not empty, before nothing but empty
// ones, taken out: the fonts of the empty arguments after them would make an empty word,
// and with it a second blank before the next line's first word. Returns the new length.
int Lastblanks(char *s, int len)
{
    const char *start[64];
    int n[64];
    int count = Splitargs(s, len, start, n, 64);
    int last = count - 1;
    while (last >= 0 && n[last] == 0)
        last--;
    if (last < 0 || start[last] == s || start[last][-1] != '"') return len;
    int keep = n[last];
    while (keep > 0 && Isblank(start[last][keep - 1]))
        keep--;
    if (keep == 0 || keep == n[last]) return len; // blanks only, or none at the end
    char *from = (char *)start[last] + n[last];
    memmove((char *)start[last] + keep, from, len - (from - s));
    return len - (n[last] - keep);
}

// A translated call of a font macro or a heading with a word its font makes too long for the
// formatter: 1 for .B and .I, which are then written as the font and a text line; the
// arguments of the others with the word split, between quotes, in w. 0 when every word fits.
int Widewords(Prep *p, const char dst[2], char *w, int *n)
{
    int head = dst[1] == 0 ? 3 : 4;
    if (*n <= head) return 0;
    const char *start[64];
    int an[64];
    int count = Splitargs(w + head, *n - head, start, an, 64);
    char *out = p->spare, *piece = p->spare + WORKMAX / 2;
    int m = 0, changed = 0;
    for (int k = 0; k < count; k++) {
        int heading = dst[0] == 'S' && (dst[1] == 'H' || dst[1] == 'S');
        char font = heading ? 'B' : dst[1] == 0 ? dst[0] : dst[k % 2];
        int fit = Fitwords(p, start[k], an[k], font, piece, WORKMAX / 4);
        if (fit > 0 && dst[1] == 0) return 1;
        const char *text = fit > 0 ? piece : start[k];
        int len = fit > 0 ? fit : an[k];
        if (m + len + 3 > WORKMAX / 2) return 0;
        int quote = fit > 0 || (start[k] > w && start[k][-1] == '"');
        changed |= fit > 0;
        out[m++] = ' ';
        if (quote) out[m++] = '"';
        memcpy(out + m, text, len);
        m += len;
        if (quote) out[m++] = '"';
    }
    if (!changed || head - 1 + m > WORKMAX / 2) return 0;
    memcpy(w + head - 1, out, m);
    *n = head - 1 + m;
    return 0;
}

// A call of a macro or a request the formatter has: the name as the document's names go,
// the arguments translated. A call of a macro nobody defined is dropped, as the richer
// formatters ignore it.
void Docall(Prep *p, Ctl *c)
{
    char dst[2];
    if (c->nlen > 2 && Findrename(p, c->name, c->nlen) < 0) {
        Warn(p, "unknown long request or macro", c->name, c->nlen);
        Putcontrol(p, c->name, c->nlen, c->args, c->alen, c->ctx);
        return;
    }
    Mapname(p, c->name, c->nlen, 0, dst);
    int dlen = dst[1] == 0 ? 1 : 2;
    if (!Bit(p->requests, dst) && !Bit(p->pkgmacro, dst) && !Bit(p->defined, dst)) {
        Warn(p, "call of an undefined macro dropped:", c->name, c->nlen);
        return;
    }
    int m = Findmacro(p, dst);
    if (m >= 0 && p->macros[m].fill != 0) {
        if (c->ctx == INMACRO && p->defmacro >= 0) p->macros[p->defmacro].fill = p->macros[m].fill;
        if (c->ctx == TOPLEVEL) p->fill = p->macros[m].fill == 2;
    }
    if (c->ctx == TOPLEVEL && Bit(p->pkgmacro, dst) && m < 0) {
        if ((dst[0] == 'S' && (dst[1] == 'H' || dst[1] == 'S')) ||
            (dst[0] == 'T' && dst[1] == 'H') || (dst[0] == 'E' && dst[1] == 'E'))
            p->fill = 1;
        if (dst[0] == 'E' && dst[1] == 'X') p->fill = 0;
    }
    if (c->ctx == TOPLEVEL && m < 0 && dst[0] == 'S' && (dst[1] == 'H' || dst[1] == 'S') &&
        Blankonly(c->args, c->alen)) {
        p->headnext = dst[1];
        return;
    }
    const char *args = c->args;
    int alen = c->alen;
    int folded = 0;
    if (!Bit(p->requests, dst)) alen = Nineargs(p, dst, &args, alen, &folded);
    int qn = Quotes(args, alen, p->spare, WORKMAX);
    if (m < 0 && Fontmacro(dst)) qn = Lastblanks(p->spare, qn);
    char *w = p->work;
    int n = 0;
    w[n++] = '.';
    memcpy(w + n, dst, dlen);
    n += dlen;
    if (qn > 0) {
        w[n++] = ' ';
        if (!Translate(p, p->spare, qn, c->ctx, w, &n, WORKMAX / 2))
            Warn(p, "line too long", c->args, c->alen);
    }
    int heading = dst[0] == 'S' && (dst[1] == 'H' || dst[1] == 'S');
    int wide = c->ctx == TOPLEVEL && m < 0 && (Fontmacro(dst) || heading) && Longword(w, n)
                   ? Widewords(p, dst, w, &n)
                   : 0;
    if (!wide && m < 0 && Fontmacro(dst) && c->ctx == TOPLEVEL && p->fill && p->centre == 0 &&
        p->hyleft > 0 && p->hy.on && n <= FORMLINE) {
        // The words of the arguments get their break points, where the line stays one the
        // formatter reads whole.
        int at = dlen + 2;
        int h = n > at ? Hyphenate(p, w + at, n - at, p->spare, WORKMAX) : 0;
        if (h > 0 && at + h <= FORMLINE) {
            memcpy(w + at, p->spare, h);
            n = at + h;
        }
    }
    if ((n > FORMLINE || folded || wide) && dlen == 1 && (dst[0] == 'B' || dst[0] == 'I') &&
        m < 0 && c->ctx == TOPLEVEL) {
        // A call too long for the formatter to read whole, or of more arguments than it
        // takes: the package's font macro as the font and a text line, which is re-broken.
        char ft[5] = {'.', 'f', 't', ' ', dst[0]};
        Emit(p, ft, 5, TOPLEVEL);
        const char *start[64];
        int an[64];
        int count = Splitargs(c->args, c->alen, start, an, 64);
        if (count == 64) an[63] = (int)(c->args + c->alen - start[63]);
        int words = 0;
        for (int k = 0; k < count; k++) {
            if (k > 0) p->spare[words++] = ' ';
            for (int j = 0; j < an[k]; j++)
                if (!(start[k][j] == '"' && j + 1 < an[k] && start[k][j + 1] == '"'))
                    p->spare[words++] = start[k][j];
        }
        memcpy(w, "\\&", 2);
        int len = 2;
        Translate(p, p->spare, words, TOPLEVEL, w, &len, WORKMAX / 2);
        int fit = Fitwords(p, w, len, dst[0], p->spare, WORKMAX);
        if (fit > 0) {
            memcpy(w, p->spare, fit);
            len = fit;
        }
        int saved = p->fill;
        p->fill = 1;
        Rebreak(p, w, len);
        p->fill = saved;
        Emit(p, ".ft R", 5, TOPLEVEL);
        return;
    }
    Emit(p, w, n, c->ctx);
}

void Dofill(Prep *p, Ctl *c)
{
    int fill = c->name[0] == 'f' || (c->name[0] == 'E' && c->name[1] == 'E');
    if (c->ctx == INMACRO && p->defmacro >= 0) p->macros[p->defmacro].fill = fill ? 2 : 1;
    if (c->ctx == TOPLEVEL) p->fill = fill;
    Docall(p, c);
}

void Docentre(Prep *p, Ctl *c)
{
    if (c->ctx == TOPLEVEL) p->centre = c->alen > 0 ? atoi(c->args) : 1;
    Docall(p, c);
}

void Dofont(Prep *p, Ctl *c)
{
    int i = 0;
    if (c->alen >= 2 && c->args[0] == '\\' && c->args[1] == 'f') i = 2;
    int n = 0;
    while (i + n < c->alen && !Isblank(c->args[i + n]))
        n++;
    char f = (char)Fontletter(c->args + i, n);
    if (c->ctx == TOPLEVEL) p->font = f == 'P' ? 'R' : f;
    char line[5] = {'.', 'f', 't', ' ', f};
    Emit(p, line, f == 'P' && n == 0 ? 3 : 5, c->ctx);
}

void Doadjust(Prep *p, Ctl *c)
{
    char m = c->alen > 0 ? c->args[0] : 'b';
    if (c->ctx == TOPLEVEL) p->table.ragged = m == 'l' || m == 'r' || m == 'c';
    if (m == 'l' || m == 'r' || m == 'c')
        Emit(p, ".na", 3, c->ctx);
    else
        Emit(p, ".ad", 3, c->ctx);
}

// .ss: a second argument of 0 sets no space between sentences beyond a word's; the
// request itself changes nothing a terminal shows.
void Dosentence(Prep *p, Ctl *c)
{
    if (c->ctx != TOPLEVEL) return;
    const char *start[2];
    int n[2];
    long v = 1;
    p->nosentence = Splitargs(c->args, c->alen, start, n, 2) == 2 &&
                    Evalnumber(p, start[1], n[1], 1, &v) && v == 0;
}

// Requests that change nothing a terminal shows.
void Dodrop(Prep *, Ctl *) {}

// .nh and .hy: hyphenation off, or on in a mode: 0 off; 4 no break before the last two
// letters, 8 none after the first two (the other bits say nothing a terminal's page shows).
// The package's own setting is mode 4.
void Dohyphenation(Prep *p, Ctl *c)
{
    if (c->ctx != TOPLEVEL) return;
    int mode = c->name[0] == 'n' ? 0 : c->alen > 0 ? atoi(c->args) : 1;
    p->hyleft = mode == 0 ? 0 : mode & 8 ? 3 : 2;
    p->hyright = mode == 0 ? 0 : mode & 4 ? 3 : 2;
}

void Dobreak(Prep *p, Ctl *c)
{
    Emit(p, ".br", 3, c->ctx);
}

void Dodivert(Prep *p, Ctl *c)
{
    Emit(p, ".di", 3, c->ctx);
}

void Donop(Prep *p, Ctl *c)
{
    Textline(p, c->args, c->alen, c->ctx);
}

// The title: its arguments with their escapes resolved, since the formatter prints a title
// as it stands.
void Dotitle(Prep *p, Ctl *c)
{
    const char *start[9];
    int n[9];
    int count = Splitargs(c->args, c->alen, start, n, 9);
    char *w = p->work;
    int len = 0;
    memcpy(w, ".TH", 3);
    len = 3;
    for (int k = 0; k < count; k++) {
        char plain[1024];
        int m = Plaintext(p, start[k], n[k], plain, sizeof plain);
        for (int j = 0; j < m; j++)
            if (plain[j] == '"') plain[j] = '\'';
        int quote = m == 0 || memchr(plain, ' ', m) != nullptr || memchr(plain, '\t', m);
        w[len++] = ' ';
        if (quote) w[len++] = '"';
        memcpy(w + len, plain, m);
        len += m;
        if (quote) w[len++] = '"';
    }
    if (c->ctx == TOPLEVEL) {
        p->fill = 1;
        p->hyleft = 2;
        p->hyright = 3;
    }
    Emit(p, w, len, c->ctx);
}

// The first name of an argument text and where it ends.
int Firstname(const char *s, int len, int *end)
{
    int i = 0;
    while (i < len && !Isblank(s[i]))
        i++;
    *end = i;
    while (*end < len && Isblank(s[*end]))
        (*end)++;
    return i;
}

// The name a string or register request defines, as the document's names go, and where its
// value starts; 0 (the line written as a call) when there is no name.
int Definedname(Prep *p, Ctl *c, char dst[2], int *vstart)
{
    int nlen = Firstname(c->args, c->alen, vstart);
    if (nlen == 0) {
        Docall(p, c);
        return 0;
    }
    Mapname(p, c->args, nlen, 1, dst);
    return 1;
}

void Dostring(Prep *p, Ctl *c)
{
    int vstart;
    char dst[2];
    if (!Definedname(p, c, dst, &vstart)) return;
    const char *v = c->args + vstart;
    int vlen = c->alen - vstart;
    if (vlen > 0 && v[0] == '"') {
        v++;
        vlen--;
    }
    // A value is read as in a definition: a doubled backslash is one.
    char *raw = p->spare;
    int rn = 0;
    int append = c->name[0] == 'a';
    int oldlen = 0;
    const char *old = append ? Findstr(p, dst, &oldlen) : nullptr;
    if (old != nullptr) {
        memcpy(raw, old, oldlen);
        rn = oldlen;
    }
    int vn;
    char *val = p->work;
    if (c->ctx == TOPLEVEL) {
        char *red = p->work;
        int redn = 0;
        for (int i = 0; i < vlen; i++) {
            red[redn++] = v[i];
            if (v[i] == '\\' && i + 1 < vlen && v[i + 1] == '\\') i++;
        }
        if (!Translate(p, red, redn, TOPLEVEL, raw, &rn, WORKMAX / 2))
            Warn(p, "string too long", v, vlen);
    } else if (!Translate(p, v, vlen, INMACRO, raw, &rn, WORKMAX / 2)) {
        Warn(p, "string too long", v, vlen);
    }
    if (c->ctx == TOPLEVEL) Setstr(p, dst, raw, rn);
    // The formatter drops a leading quote, and a closing one after it: the value is written
    // between quotes when it ends in one.
    memcpy(val, ".ds ", 4);
    vn = 4;
    val[vn++] = dst[0];
    if (dst[1] != 0) val[vn++] = dst[1];
    val[vn++] = ' ';
    val[vn++] = '"';
    memcpy(val + vn, raw, rn);
    vn += rn;
    if (rn > 0 && raw[rn - 1] == '"') val[vn++] = '"';
    Emit(p, val, vn, c->ctx);
}

void Doregister(Prep *p, Ctl *c)
{
    int vstart;
    char dst[2];
    if (!Definedname(p, c, dst, &vstart)) return;
    // The value, to the first blank outside parentheses; blanks inside them are dropped.
    char vbuf[512];
    int vlen = 0;
    for (int i = vstart, depth = 0; i < c->alen && vlen < (int)sizeof vbuf; i++) {
        char ch = c->args[i];
        if (Isblank(ch) && depth == 0) break;
        if (ch == '(') depth++;
        if (ch == ')') depth--;
        if (!Isblank(ch)) vbuf[vlen++] = ch;
    }
    const char *v = vbuf;
    char name[3] = {dst[0], dst[1], 0};
    long val;
    if (c->ctx == TOPLEVEL && vlen > 0) {
        int rel = v[0] == '+' || v[0] == '-';
        if (Evalnumber(p, v + rel, vlen - rel, 1, &val)) {
            long old = 0;
            Findreg(p, dst, &old);
            if (rel) val = v[0] == '+' ? old + val : old - val;
            Setreg(p, dst, val);
            char line[64];
            int n = snprintf(line, sizeof line, ".nr %s %ld", name, val);
            Emit(p, line, n, c->ctx);
            return;
        }
    }
    if (c->ctx == TOPLEVEL) Setreg(p, dst, 0);
    char *w = p->work;
    int n = snprintf(w, 16, ".nr %s ", name);
    if (!Translate(p, v, vlen, c->ctx, w, &n, WORKMAX)) Warn(p, "line too long", v, vlen);
    Emit(p, w, n, c->ctx);
}

// .rm and .rr: one request for each name the formatter has, since it takes one and reports
// a name it does not know.
void Doremove(Prep *p, Ctl *c)
{
    int i = 0;
    while (i < c->alen) {
        while (i < c->alen && Isblank(c->args[i]))
            i++;
        int s = i;
        while (i < c->alen && !Isblank(c->args[i]))
            i++;
        if (i == s) break;
        char dst[2];
        Mapname(p, c->args + s, i - s, 0, dst);
        long v;
        int known = c->name[1] == 'm' ? Bit(p->defined, dst) : Findreg(p, dst, &v);
        if (!known) continue;
        char line[6] = {'.', 'r', c->name[1], ' ', dst[0], dst[1]};
        Emit(p, line, dst[1] == 0 ? 5 : 6, c->ctx);
    }
}

// The generators' macros that the package has under names of its own.
int Generatormacro(const char *s, int n)
{
    static const char *const names[] = {"INDENT", "UNINDENT", "URL", "MTO"};
    for (int k = 0; k < 4; k++)
        if ((int)strlen(names[k]) == n && memcmp(names[k], s, n) == 0) return k + 1;
    return 0;
}

// .als and .rn: the new name stands for the old one's macro from now on.
void Doalias(Prep *p, Ctl *c)
{
    const char *start[2];
    int n[2];
    if (Splitargs(c->args, c->alen, start, n, 2) != 2) return;
    int newi = Is(c, "rn") ? 1 : 0;
    if (Generatormacro(start[0], n[0]) || Generatormacro(start[1], n[1])) return;
    char dst[2];
    Mapname(p, start[1 - newi], n[1 - newi], 0, dst);
    Aliasname(p, start[newi], n[newi], dst);
}

void Dogenerator(Prep *p, Ctl *c)
{
    const char *start[3];
    int n[3];
    int count = Splitargs(c->args, c->alen, start, n, 3);
    int kind = Generatormacro(c->name, c->nlen);
    if (kind <= 2) {
        Putcontrol(p, kind == 1 ? "RS" : "RE", 2, count > 0 ? start[0] : "", count > 0 ? n[0] : 0,
                   c->ctx);
        // The generators' own closing sets the indent back to the margin of the block it
        // closed, which text keeps until the next paragraph: .RE leaves it in columns in [.
        if (kind == 2) {
            if (c->ctx == INMACRO)
                Emit(p, ".in \\\\n[n", 9, c->ctx);
            else
                Emit(p, ".in \\n[n", 8, c->ctx);
        }
        return;
    }
    Putcontrol(p, kind == 3 ? "UR" : "MT", 2, count > 0 ? start[0] : "", count > 0 ? n[0] : 0,
               c->ctx);
    if (count > 1 && n[1] > 0) Textline(p, start[1], n[1], c->ctx);
    Putcontrol(p, kind == 3 ? "UE" : "ME", 2, count > 2 ? start[2] : "", count > 2 ? n[2] : 0,
               c->ctx);
}

void Doignore(Prep *p, Ctl *c)
{
    int end;
    int n = Firstname(c->args, c->alen, &end);
    p->ig = 1;
    if (n == 0 || n >= LONGNAMEMAX) {
        strcpy(p->igend, ".");
    } else {
        memcpy(p->igend, c->args, n);
        p->igend[n] = '\0';
    }
}

void Dodefine(Prep *p, Ctl *c)
{
    int end;
    int n = Firstname(c->args, c->alen, &end);
    if (n == 0 || c->ctx == INMACRO) {
        Warn(p, "definition not translated", c->args, c->alen);
        Docall(p, c);
        return;
    }
    int endn = 0;
    while (end + endn < c->alen && !Isblank(c->args[end + endn]))
        endn++;
    if (endn > 0 && endn < LONGNAMEMAX) {
        memcpy(p->defend, c->args + end, endn);
        p->defend[endn] = '\0';
    } else {
        strcpy(p->defend, ".");
    }
    p->indef = 1;
    p->defblocks = p->nblocks;
    p->defmacro = -1;
    p->defdrop = 0;
    if (Generatormacro(c->args, n) && c->name[0] == 'd') {
        p->defdrop = 1;
        return;
    }
    char dst[2];
    Mapname(p, c->args, n, 0, dst);
    int append = c->name[0] == 'a';
    int m = Findmacro(p, dst);
    if (append && (m < 0 || p->macros[m].bodylen < 0)) {
        Warn(p, "cannot append to", c->args, n);
        p->defdrop = 1;
        return;
    }
    char line[8] = {'.', 'r', 'm', ' ', dst[0], dst[1]};
    int dlen = dst[1] == 0 ? 1 : 2;
    // Defining a name that exists replaces it; removed first, the formatter says nothing.
    if (Bit(p->defined, dst) || Bit(p->pkgmacro, dst)) Emit(p, line, 4 + dlen, TOPLEVEL);
    Setbit(p->defined, dst);
    memcpy(line, ".de ", 4);
    Emit(p, line, 4 + dlen, TOPLEVEL);
    if (append) {
        // The macro anew: its old body, then the lines that follow.
        int body = p->macros[m].body, bodylen = p->macros[m].bodylen;
        int8_t fill = p->macros[m].fill;
        Write(p, p->bodies + body, bodylen);
        p->defmacro = Addmacro(p, dst);
        if (p->defmacro >= 0 && p->bodyused + bodylen <= BODYMAX) {
            memmove(p->bodies + p->bodyused, p->bodies + body, bodylen);
            p->bodyused += bodylen;
            p->macros[p->defmacro].bodylen = bodylen;
            p->macros[p->defmacro].fill = fill;
        } else if (p->defmacro >= 0) {
            p->macros[p->defmacro].bodylen = -1;
        }
    } else {
        p->defmacro = Addmacro(p, dst);
    }
}

void Enddefinition(Prep *p)
{
    if (!p->defdrop) Emit(p, "..", 2, TOPLEVEL);
    p->indef = 0;
    p->defdrop = 0;
    p->defmacro = -1;
    p->nblocks = p->defblocks;
    p->prefixlen = 0;
}

void Doinclude(Prep *p, Ctl *c)
{
    int end;
    int n = Firstname(c->args, c->alen, &end);
    if (c->ctx == INMACRO || n == 0) {
        Docall(p, c);
        return;
    }
    if (p->depth >= SODEPTH) {
        Warn(p, ".so nested too deep:", c->args, n);
        return;
    }
    if (!Readsibling(p, c->args, n)) {
        Warn(p, "no page for", c->args, n);
        Docall(p, c);
    }
}

void Doconditional(Prep *p, Ctl *c);

void Dotable(Prep *p, Ctl *c)
{
    if (c->ctx == TOPLEVEL)
        Tablestart(p);
    else
        Docall(p, c);
}

// The requests and macros that are translated, in the order they are tried; every other
// control line is a call (Docall).
struct Request {
    char name[12];
    Handler handler;
};

constexpr Request Requesttable[] = {
    {"if", Doconditional},   {"ie", Doconditional},
    {"el", Doconditional},   {"de", Dodefine},
    {"de1", Dodefine},       {"am", Dodefine},
    {"am1", Dodefine},       {"ig", Doignore},
    {"ds", Dostring},        {"ds1", Dostring},
    {"as", Dostring},        {"as1", Dostring},
    {"nr", Doregister},      {"rm", Doremove},
    {"rr", Doremove},        {"als", Doalias},
    {"rn", Doalias},         {"so", Doinclude},
    {"TH", Dotitle},         {"ft", Dofont},
    {"ad", Doadjust},        {"nf", Dofill},
    {"fi", Dofill},          {"EX", Dofill},
    {"EE", Dofill},          {"ce", Docentre},
    {"brp", Dobreak},        {"di", Dodivert},
    {"da", Dodivert},        {"box", Dodivert},
    {"boxa", Dodivert},      {"nop", Donop},
    {"INDENT", Dogenerator}, {"UNINDENT", Dogenerator},
    {"URL", Dogenerator},    {"MTO", Dogenerator},
    {"nh", Dohyphenation},   {"hy", Dohyphenation},
    {"hw", Dodrop},          {"hc", Dodrop},
    {"hla", Dodrop},         {"hlm", Dodrop},
    {"hpf", Dodrop},         {"hym", Dodrop},
    {"hcode", Dodrop},       {"ss", Dosentence},
    {"cs", Dodrop},          {"bd", Dodrop},
    {"fam", Dodrop},         {"fzoom", Dodrop},
    {"lf", Dodrop},          {"mso", Dodrop},
    {"pso", Dodrop},         {"cp", Dodrop},
    {"cc", Dodrop},          {"c2", Dodrop},
    {"eo", Dodrop},          {"ec", Dodrop},
    {"ev", Dodrop},          {"fc", Dodrop},
    {"lc", Dodrop},          {"nm", Dodrop},
    {"nn", Dodrop},          {"kern", Dodrop},
    {"tkf", Dodrop},         {"char", Dodrop},
    {"fchar", Dodrop},       {"fschar", Dodrop},
    {"rchar", Dodrop},       {"ftr", Dodrop},
    {"warn", Dodrop},        {"pc", Dodrop},
    {"UC", Dodrop},          {"sty", Dodrop},
    {"fspecial", Dodrop},    {"special", Dodrop},
    {"shc", Dodrop},         {"linetabs", Dodrop},
    {"mk", Dodrop},          {"rt", Dodrop},
    {"TS", Dotable},
};

enum { NREQUESTS = sizeof Requesttable / sizeof Requesttable[0] };

// The rows of the request table by the first byte of their names, in the table's order:
// the first row of each byte, and after each row the next one of its byte (-1 for none).
struct Requestindex {
    int16_t first[256];
    int16_t next[NREQUESTS];
};

constexpr Requestindex Indexrequests()
{
    Requestindex x{};
    for (int b = 0; b < 256; b++)
        x.first[b] = -1;
    for (int k = NREQUESTS - 1; k >= 0; k--) {
        unsigned char b = (unsigned char)Requesttable[k].name[0];
        x.next[k] = x.first[b];
        x.first[b] = (int16_t)k;
    }
    return x;
}

constexpr Requestindex Requestrows = Indexrequests();

void Dispatch(Prep *p, Ctl *c)
{
    if (Is(c, "do")) {
        // The request after .do, read as any other.
        const char *s = c->args;
        int len = c->alen, i = 0;
        while (i < len && !Isblank(s[i]) && s[i] != '\\')
            i++;
        Ctl d = {s, i, s + i, len - i, c->ctx};
        while (d.alen > 0 && Isblank(d.args[0])) {
            d.args++;
            d.alen--;
        }
        if (d.nlen > 0) Dispatch(p, &d);
        return;
    }
    if (c->nlen >= (int)sizeof Requesttable[0].name) {
        Docall(p, c);
        return;
    }
    for (int k = Requestrows.first[(unsigned char)c->name[0]]; k >= 0; k = Requestrows.next[k]) {
        const Request &r = Requesttable[k];
        if (r.name[c->nlen] == '\0' && memcmp(r.name, c->name, c->nlen) == 0) {
            r.handler(p, c);
            return;
        }
    }
    Docall(p, c);
}

// Counts the block openings \{ of a text.
int Openings(const char *s, int len, int ctx)
{
    int count = 0;
    for (int i = 0; i + 1 < len; i++)
        if (s[i + 1] == '{' && s[i] == '\\' && Isescape(Runbefore(s, i + 1), ctx)) count++;
    return count;
}

void Pushblock(Prep *p)
{
    if (p->nblocks < BLOCKMAX) p->blocks[p->nblocks].prefixlen = (int16_t)p->prefixlen;
    p->nblocks++;
}

// Puts a condition the formatter decides in front of the lines that follow.
void Pushprefix(Prep *p, const Cond *c)
{
    int n = 4 + c->textlen + 1;
    if (p->prefixlen + n > PREFIXMAX) {
        Warn(p, "conditions nested too deep", c->text, c->textlen);
        return;
    }
    memcpy(p->prefix + p->prefixlen, ".if ", 4);
    memcpy(p->prefix + p->prefixlen + 4, c->text, c->textlen);
    p->prefix[p->prefixlen + n - 1] = ' ';
    p->prefixlen += n;
}

void Doconditional(Prep *p, Ctl *c)
{
    Cond cond;
    int used = 0;
    if (Is(c, "el")) {
        if (p->nie == 0) {
            cond.value = CFALSE;
        } else {
            cond = p->ie[--p->nie];
            if (cond.value == CRUNTIME) {
                if (cond.text[0] == '!') {
                    memmove(cond.text, cond.text + 1, cond.textlen);
                    cond.textlen--;
                } else if (cond.textlen + 1 < CONDMAX) {
                    memmove(cond.text + 1, cond.text, cond.textlen + 1);
                    cond.text[0] = '!';
                    cond.textlen++;
                }
            } else {
                cond.value = cond.value == CTRUE ? CFALSE : CTRUE;
            }
        }
    } else {
        Readcond(p, c->args, c->alen, c->ctx, &cond, &used);
        if (Is(c, "ie") && p->nie < IEMAX) p->ie[p->nie++] = cond;
    }
    const char *body = c->args + used;
    int blen = c->alen - used;
    while (blen > 0 && Isblank(body[0])) {
        body++;
        blen--;
    }
    int r = 0;
    while (r < blen && body[r] == '\\')
        r++;
    int block = r > 0 && r < blen && body[r] == '{' && Isescape(r, c->ctx);
    if (block) {
        body += r + 1;
        blen -= r + 1;
        while (blen > 0 && Isblank(body[0])) {
            body++;
            blen--;
        }
    }
    if (cond.value == CFALSE) {
        if (block) p->skip = 1 + Openings(body, blen, c->ctx);
        return;
    }
    int saved = p->prefixlen;
    if (block) Pushblock(p);
    if (cond.value == CRUNTIME) Pushprefix(p, &cond);
    if (blen > 0) Doline(p, body, blen, c->ctx);
    if (!block) p->prefixlen = saved;
}

void Doline(Prep *p, const char *s, int len, int ctx)
{
    if (len == 0 || (s[0] != '.' && s[0] != '\'')) {
        Textline(p, s, len, ctx);
        return;
    }
    int i = 1;
    while (i < len && Isblank(s[i]))
        i++;
    int n = 0;
    while (i + n < len && !Isblank(s[i + n]) && s[i + n] != '\\')
        n++;
    if (n == 0) return; // a control character alone, or a comment
    Ctl c = {s + i, n, s + i + n, len - i - n, ctx};
    while (c.alen > 0 && Isblank(c.args[0])) {
        c.args++;
        c.alen--;
    }
    if (c.nlen == 1 && c.name[0] == '.') return; // the end of a definition nobody opened
    Dispatch(p, &c);
}

// Whether a line is the end of a definition or of .ig: the control character, blanks, and
// the end name ("." for "..").
int Isend(const char *s, int len, const char *end)
{
    if (len < 2 || (s[0] != '.' && s[0] != '\'')) return 0;
    int i = 1;
    if (strcmp(end, ".") != 0)
        while (i < len && Isblank(s[i]))
            i++;
    int n = (int)strlen(end);
    if (len - i < n || memcmp(s + i, end, n) != 0) return 0;
    return i + n == len || Isblank(s[i + n]) || s[i + n] == '\\';
}

// Takes the block closings \} out of a line; returns how many there were.
int Closings(char *s, int *len, int ctx)
{
    int count = 0, n = 0, i = 0;
    while (i < *len) {
        if (s[i] != '\\') {
            const char *b = (const char *)memchr(s + i, '\\', *len - i);
            int to = b != nullptr ? (int)(b - s) : *len;
            if (n != i) memmove(s + n, s + i, to - i);
            n += to - i;
            i = to;
            continue;
        }
        int r = 0;
        while (i + r < *len && s[i + r] == '\\')
            r++;
        int intro = ctx == INMACRO && r <= 2 ? r : 1;
        int closing = i + r < *len && s[i + r] == '}' && Isescape(r, ctx);
        // The backslashes before the escape are printed ones: they stay.
        int keep = closing ? r - intro : r;
        memmove(s + n, s + i, keep);
        n += keep;
        i += r;
        if (closing) {
            i++;
            count++;
        }
    }
    *len = n;
    return count;
}

// Skips the lines of a block not taken, counting its nested blocks.
void Skipline(Prep *p, const char *s, int len)
{
    int ctx = p->indef ? INMACRO : TOPLEVEL;
    for (int i = 0; i + 1 < len && p->skip > 0; i++) {
        if (s[i] != '\\' || !Isescape(Runbefore(s, i + 1), ctx)) continue;
        if (s[i + 1] == '{') p->skip++;
        if (s[i + 1] == '}') p->skip--;
    }
}

} // namespace

int Headline(Prep *p, const char *line, int len)
{
    int ctl = len > 0 && (line[0] == '.' || line[0] == '\'');
    if (ctl && Blankonly(line + 1, len - 1)) return 0;
    char head[3] = {'.', 'S', p->headnext};
    p->headnext = 0;
    if (ctl || len <= 0 || 2 * len + 6 > LINEMAX) {
        Emit(p, head, 3, TOPLEVEL);
        return 0;
    }
    memcpy(p->spare, line, len);
    char *w = p->line;
    int n = 0;
    memcpy(w, head, 3);
    n = 3;
    w[n++] = ' ';
    w[n++] = '"';
    for (int i = 0; i < len; i++) {
        if (p->spare[i] == '"') w[n++] = '"';
        w[n++] = p->spare[i];
    }
    w[n++] = '"';
    return n;
}

void Prepline(Prep *p, const char *line, int len)
{
    if (p->table.state != 0) {
        Tableline(p, line, len);
        return;
    }
    if (p->skip > 0) {
        Skipline(p, line, len);
        return;
    }
    if (p->ig) {
        if (Isend(line, len, p->igend)) p->ig = 0;
        return;
    }
    if (p->indef && Isend(line, len, p->defend)) {
        Enddefinition(p);
        return;
    }
    int ctx = p->indef ? INMACRO : TOPLEVEL;
    if (p->indef && p->defdrop) return;
    if (p->headnext != 0) {
        int head = Headline(p, line, len);
        if (head > 0) {
            line = p->line;
            len = head;
        }
    }
    if (Plainlen(line, len) == len) {
        if (line[0] != '.' && line[0] != '\'' && len <= FORMLINE && ctx == TOPLEVEL &&
            p->centre == 0 && p->fill && len > 0 && !Widensend(p, line, len) &&
            !(p->nosentence && Twoblanks(line, len) != nullptr)) {
            int h = p->hy.on && p->hyleft > 0 ? Hyphenate(p, line, len, p->work, WORKMAX) : 0;
            if (h == 0)
                Emit(p, line, len, TOPLEVEL);
            else if (h <= FORMLINE)
                Emit(p, p->work, h, TOPLEVEL);
            else
                Rebreak(p, p->work, h);
            return;
        }
        Doline(p, line, len, ctx);
        return;
    }
    char *s = p->line;
    if (line != s) memcpy(s, line, (size_t)(len > 0 ? len : 0));
    int n = len;
    int closings = Closings(s, &n, ctx);
    Doline(p, s, n, ctx);
    for (int k = 0; k < closings; k++) {
        if (p->skip > 0) {
            p->skip--;
        } else if (p->nblocks > (p->indef ? p->defblocks : 0)) {
            p->nblocks--;
            if (p->nblocks < BLOCKMAX) p->prefixlen = p->blocks[p->nblocks].prefixlen;
        }
    }
}
