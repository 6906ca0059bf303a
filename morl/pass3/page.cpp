// The output pass's writing: page tops and bottoms, title lines, left, centred and adjusted lines.
#include <cstdint>
#include <cstring>

#include "morl/morl.h"
#include "morl/pass3/internal.h"

namespace
{

// A line put together before it goes out in one piece; a piece at a time only when its
// blanks outgrow the room.
struct Linebuild {
    Morl *m;
    char bytes[1024];
    size_t n;
};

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

void Addtext(Linebuild *b, const char *s, size_t n)
{
    if (n < sizeof b->bytes - b->n) { // the common case: it fits
        memcpy(b->bytes + b->n, s, n);
        b->n += n;
        return;
    }
    while (n > 0) {
        size_t k = Spacefor(b, n);
        memcpy(b->bytes + b->n, s, k);
        b->n += k;
        s += k;
        n -= k;
    }
}

void Addblanks(Linebuild *b, int n)
{
    if (n > 0 && (size_t)n < sizeof b->bytes - b->n) { // the common case: they fit
        memset(b->bytes + b->n, ' ', (size_t)n);
        b->n += (size_t)n;
        return;
    }
    while (n > 0) {
        size_t k = Spacefor(b, (size_t)n);
        memset(b->bytes + b->n, ' ', k);
        b->n += k;
        n -= (int)k;
    }
}

// The newline, and the line goes out.
void Endline(Linebuild *b)
{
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

// A three-part title line: left title at the page offset, right title ending at Linelen,
// centre title about midway between them. It ends with its newline.
void Titleline(Morl *m, const char *left, const char *centre, const char *right)
{
    Output *o = &m->out;
    // Each quantity is a 16-bit value, so it wraps when stored as the output state's do.
    int16_t wl = Puttitle(m, left, o->Pageno, 0);
    int16_t wc = Puttitle(m, centre, o->Pageno, 0);
    int16_t wr = Puttitle(m, right, o->Pageno, 0);
    int16_t total = (int16_t)(wl + wc + wr + 2);
    int16_t l = (int16_t)((o->Linelen - total - o->Pageoffset) / 2 + 1);
    int16_t r = (int16_t)(o->Linelen - o->Pageoffset - total - l + 2);
    Spaces(m, o->Pageoffset);
    Puttitle(m, left, o->Pageno, 1);
    Spaces(m, l);
    Puttitle(m, centre, o->Pageno, 1);
    Spaces(m, r);
    Puttitle(m, right, o->Pageno, 1);
    Putch(m, '\n');
}

// The leading spaces of a written line, share of centring included: a 16-bit count like
// every quantity of the pass, so a sum past its range wraps rather than writing tens of
// thousands of spaces.
int16_t Leftedge(const Output *o, int16_t share)
{
    return (int16_t)(o->Pageoffset + o->Indent + o->Tempindent + share);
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
    Output *o = &m->out;
    Linebuild b = {m, {}, 0};
    Addblanks(&b, Leftedge(o, 0));
    Addtext(&b, o->Outbuf, (size_t)o->Outlen);
    Endline(&b);
}

void Writecentred(Morl *m)
{
    Output *o = &m->out;
    int16_t h = (int16_t)((o->Linelen - o->Pageoffset - o->Linewidth) / 2);
    if (h < 0) h = 0;
    // Centred between the page offset and Linelen, then moved right by the indents.
    Linebuild b = {m, {}, 0};
    Addblanks(&b, Leftedge(o, h));
    Addtext(&b, o->Outbuf, (size_t)o->Outlen);
    Endline(&b);
}

void Writeadjusted(Morl *m)
{
    Output *o = &m->out;
    Linebuild b = {m, {}, 0};
    int16_t edge = Leftedge(o, 0);
    Addblanks(&b, edge);
    int16_t extra = (int16_t)((o->Linelen - edge) - o->Linewidth);
    int ngaps = o->Ngaps;
    int16_t per = (int16_t)(ngaps > 0 ? extra / ngaps : 0);
    int16_t rem = (int16_t)(extra - per * ngaps);
    int pos = 0;
    for (int i = 0; i < ngaps; i++) {
        int gap = o->Gaps[i];
        if (gap >= o->Outlen) break;
        if (gap >= pos) {
            Addtext(&b, o->Outbuf + pos, (size_t)(gap + 1 - pos));
            pos = gap + 1;
        }
        int n = per;
        // Which side takes the remainder alternates from one adjusted line to the next.
        if ((o->Padright == 0 && i < rem) || (o->Padright == 1 && i >= ngaps - rem)) n++;
        Addblanks(&b, n);
    }
    Addtext(&b, o->Outbuf + pos, (size_t)(o->Outlen - pos));
    Endline(&b);
    o->Padright = (int16_t)(1 - o->Padright);
}
