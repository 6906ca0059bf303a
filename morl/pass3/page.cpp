// The output pass's writing: page tops and bottoms, title lines, left, centred and adjusted lines.
#include <cstdint>
#include <cstring>

#include "morl/morl.h"
#include "morl/pass3/internal.h"

namespace
{

// A line put together before it goes out in one piece; a piece at a time only when it
// outgrows the room. Its bytes are never cleared: only the first n are ever read.
struct Linebuild {
    Morl *m;
    char bytes[1024];
    size_t n;
};

void Startbuild(Linebuild *b, Morl *m)
{
    b->m = m;
    b->n = 0;
}

// Makes room for n more bytes; a piece goes out first when there is less.
size_t Spacefor(Linebuild *b, size_t n)
{
    if (b->n == sizeof b->bytes) {
        Putbytes(b->m, b->bytes, b->n);
        b->n = 0;
    }
    size_t room = sizeof b->bytes - b->n;
    return n < room ? n : room;
}

void Addtextinpieces(Linebuild *b, const char *s, size_t n)
{
    while (n > 0) {
        size_t k = Spacefor(b, n);
        memcpy(b->bytes + b->n, s, k);
        b->n += k;
        s += k;
        n -= k;
    }
}

void Addblanksinpieces(Linebuild *b, int n)
{
    while (n > 0) {
        size_t k = Spacefor(b, (size_t)n);
        memset(b->bytes + b->n, ' ', k);
        b->n += k;
        n -= (int)k;
    }
}

// The common case, that the bytes fit, is kept small enough to be put in line at every call.
void Addtext(Linebuild *b, const char *s, size_t n)
{
    if (n < sizeof b->bytes - b->n) {
        memcpy(b->bytes + b->n, s, n);
        b->n += n;
    } else {
        Addtextinpieces(b, s, n);
    }
}

void Addblanks(Linebuild *b, int n)
{
    if (n <= 0) return;
    if ((size_t)n < sizeof b->bytes - b->n) {
        memset(b->bytes + b->n, ' ', (size_t)n);
        b->n += (size_t)n;
    } else {
        Addblanksinpieces(b, n);
    }
}

// The newline, and the line goes out.
void Endline(Linebuild *b)
{
    if (b->n < sizeof b->bytes)
        b->bytes[b->n++] = '\n';
    else
        Addtext(b, "\n", 1);
    Putline(b->m, b->bytes, b->n);
}

void Newlines(Morl *m, int n)
{
    Output *o = &m->out;
    if (n <= 0) return;
    Putnewlines(m, n);
    o->Lineno = (int16_t)(o->Lineno + n);
}

// A title part's width as Puttitle gives it: a 16-bit count.
int16_t Titlewidth(const Titleparts *p)
{
    return (int16_t)(p->headlen + p->numberlen + p->restlen);
}

void Addtitle(Linebuild *b, const Titleparts *p)
{
    Addtext(b, p->head, p->headlen);
    Addtext(b, p->number, p->numberlen);
    Addtext(b, p->rest, p->restlen);
}

// A three-part title line: left title at the page offset, right title ending at Linelen,
// centre title about midway between them. It ends with its newline, and goes out in one piece.
void Titleline(Morl *m, const char *left, const char *centre, const char *right)
{
    Output *o = &m->out;
    Titleparts tl, tc, tr;
    Splittitle(left, o->Pageno, &tl);
    Splittitle(centre, o->Pageno, &tc);
    Splittitle(right, o->Pageno, &tr);
    // Each quantity is a 16-bit value, so it wraps when stored as the output state's do.
    int16_t total = (int16_t)(Titlewidth(&tl) + Titlewidth(&tc) + Titlewidth(&tr) + 2);
    int16_t l = (int16_t)((o->Linelen - total - o->Pageoffset) / 2 + 1);
    int16_t r = (int16_t)(o->Linelen - o->Pageoffset - total - l + 2);
    Linebuild b;
    Startbuild(&b, m);
    Addblanks(&b, o->Pageoffset);
    Addtitle(&b, &tl);
    Addblanks(&b, l);
    Addtitle(&b, &tc);
    Addblanks(&b, r);
    Addtitle(&b, &tr);
    Endline(&b);
}

// The leading spaces of a written line, share of centring included: a 16-bit count like
// every quantity of the pass, so a sum past its range wraps rather than writing tens of
// thousands of spaces.
int16_t Leftedge(const Output *o, int16_t share)
{
    return (int16_t)(o->Pageoffset + o->Indent + o->Tempindent + share);
}

// How the free columns of an adjusted line are shared out among its gaps.
struct Spread {
    int16_t edge;  // leading blanks
    int16_t per;   // blanks added to every gap
    int first, to; // the gaps from first up to before to take one blank more
};

// The shares of the pending line. Which side takes the remainder alternates from one adjusted
// line to the next: the leftmost gaps when Padright is 0, the rightmost when it is 1.
Spread Shares(const Output *o)
{
    Spread sp;
    sp.edge = Leftedge(o, 0);
    int16_t extra = (int16_t)((o->Linelen - sp.edge) - o->Linewidth);
    int ngaps = o->Ngaps;
    sp.per = (int16_t)(ngaps > 0 ? extra / ngaps : 0);
    int16_t rem = (int16_t)(extra - sp.per * ngaps);
    sp.first = sp.to = 0;
    if (o->Padright == 0) {
        sp.to = rem;
    } else if (o->Padright == 1) {
        sp.first = ngaps - rem;
        sp.to = ngaps;
    }
    return sp;
}

// The blanks gap i gets beyond its own.
int Gapblanks(const Spread *sp, int i)
{
    return sp->per + (i >= sp->first && i < sp->to ? 1 : 0);
}

// The most bytes the adjusted line can take with its newline: every gap given per + 1 blanks.
size_t Longestspread(const Output *o, const Spread *sp)
{
    long edge = sp->edge > 0 ? sp->edge : 0;
    long gap = sp->per + 1 > 0 ? sp->per + 1 : 0;
    return (size_t)(edge + o->Outlen + o->Ngaps * gap + 1);
}

// The adjusted line when it is longer than the build: blanks and pieces added one by one, and
// sent on a buffer at a time.
void Spreadinpieces(const Output *o, const Spread *sp, Linebuild *b)
{
    Addblanks(b, sp->edge);
    int pos = 0;
    for (int i = 0; i < o->Ngaps; i++) {
        int gap = o->Gaps[i];
        if (gap >= o->Outlen) break;
        if (gap >= pos) {
            Addtext(b, o->Outbuf + pos, (size_t)(gap + 1 - pos));
            pos = gap + 1;
        }
        Addblanks(b, Gapblanks(sp, i));
    }
    Addtext(b, o->Outbuf + pos, (size_t)(o->Outlen - pos));
}

// A short piece of a line and the blanks after it are moved in blocks of a fixed size, which
// the compiler makes a load and a store each instead of a call. A block may run on past the
// piece; what it leaves there is overwritten by the blanks, the next piece or the newline, so
// the build keeps this much room spare behind the longest line.
constexpr size_t BLOCK = 16;

// n bytes from s, of which BLOCK may be read, to at, where BLOCK may be written.
char *Copypiece(char *at, const char *s, size_t n)
{
    if (n <= BLOCK)
        memcpy(at, s, BLOCK);
    else
        memcpy(at, s, n);
    return at + n;
}

char *Fillblanks(char *at, int n)
{
    static const char blanks[BLOCK + 1] = "                ";
    if (n <= 0) return at;
    if (n <= (int)BLOCK)
        memcpy(at, blanks, BLOCK);
    else
        memset(at, ' ', (size_t)n);
    return at + n;
}

// The adjusted line when it fits the build, as it nearly always does. A gap that takes no
// blank beyond its own needs no step of its own, since the pieces on either side of it go out
// as one: with per 0, as on most lines, only the gaps of the remainder are visited, and with
// per below 0 none is.
void Spreadinplace(const Output *o, const Spread *sp, Linebuild *b)
{
    int from = sp->per > 0 ? 0 : sp->first;
    int to = sp->per > 0 ? o->Ngaps : sp->per == 0 ? sp->to : from;
    char *at = Fillblanks(b->bytes, sp->edge);
    int pos = 0;
    for (int i = from; i < to; i++) {
        int gap = o->Gaps[i];
        if (gap >= o->Outlen) break;
        if (gap >= pos) {
            size_t n = (size_t)(gap + 1 - pos);
            if (pos + BLOCK <= OUTBUFSIZE) // its blocks may be read from the pending line
                at = Copypiece(at, o->Outbuf + pos, n);
            else
                at = (char *)memcpy(at, o->Outbuf + pos, n) + n;
            pos = gap + 1;
        }
        at = Fillblanks(at, Gapblanks(sp, i));
    }
    size_t n = (size_t)(o->Outlen - pos);
    memcpy(at, o->Outbuf + pos, n);
    b->n = (size_t)(at + n - b->bytes);
}

// The pending line as it stands, behind edge blanks, with its newline.
void Writeasitis(Morl *m, int16_t edge)
{
    Output *o = &m->out;
    Linebuild b;
    Startbuild(&b, m);
    if (edge + o->Outlen + BLOCK < sizeof b.bytes) { // nearly always: in place
        char *at = Fillblanks(b.bytes, edge);
        memcpy(at, o->Outbuf, (size_t)o->Outlen);
        b.n = (size_t)(at + o->Outlen - b.bytes);
    } else {
        Addblanks(&b, edge);
        Addtext(&b, o->Outbuf, (size_t)o->Outlen);
    }
    Endline(&b);
}

} // namespace

void Spaces(Morl *m, int n)
{
    Putblanks(m, n);
}

void Newlinesto(Morl *m, int limit)
{
    Output *o = &m->out;
    int top = limit < INT16_MAX ? limit : INT16_MAX;
    if (o->Lineno >= top) return;
    Putnewlines(m, top - o->Lineno);
    o->Lineno = (int16_t)top;
}

int Bottomline(const Output *o)
{
    return o->Pagelen + 1 - o->Botmargin;
}

void Pagetop(Morl *m)
{
    Output *o = &m->out;
    if (o->Pageno > 1) Putch(m, '\f');
    Newlines(m, (o->Topmargin - 1) / 2);
    // Page 1 has no header unless asked for.
    if (o->Firsthead || o->Pageno > 1)
        Titleline(m, o->LH, o->CH, o->RH);
    else
        Putch(m, '\n');
    o->Lineno++;
    Newlinesto(m, o->Topmargin + 1);
}

void Pagebottom(Morl *m)
{
    Output *o = &m->out;
    Newlines(m, (o->Botmargin - 1) / 2);
    Titleline(m, o->LF, o->CF, o->RF);
    o->Lineno++;
    Newlinesto(m, o->Pagelen);
    o->Lineno = 1;
    o->Pageno++;
    o->Nospace = 1;
    o->Padright = 1;
}

void Writeleft(Morl *m)
{
    Writeasitis(m, Leftedge(&m->out, 0));
}

void Writecentred(Morl *m)
{
    Output *o = &m->out;
    int16_t h = (int16_t)((o->Linelen - o->Pageoffset - o->Linewidth) / 2);
    if (h < 0) h = 0;
    // Centred between the page offset and Linelen, then moved right by the indents.
    Writeasitis(m, Leftedge(o, h));
}

void Writeadjusted(Morl *m)
{
    Output *o = &m->out;
    Spread sp = Shares(o);
    Linebuild b;
    Startbuild(&b, m);
    if (Longestspread(o, &sp) + BLOCK < sizeof b.bytes)
        Spreadinplace(o, &sp, &b);
    else
        Spreadinpieces(o, &sp, &b);
    Endline(&b);
    o->Padright = (int16_t)(1 - o->Padright);
}
