// The font-escape stream: plain bytes and three-byte font marks, and the device font.
#include "glyphmap/glyphmap.h"

#include <cstring>

enum { ESC = 0x1b };

int Fontrow(int font)
{
    for (int i = 0; i < NFONTPROPS; i++)
        if (font == Fontprops[i].font) return i;
    return -1;
}

void Selectfont(Glyphmap *g, int letter)
{
    if (letter == g->devfont) return;
    int row = Fontrow(letter);
    if (row >= 0) {
        size_t len = g->fontstringlen[row];
        if (len <= BLOCKSLACK)
            Outshort(&g->output, g->fontshort[row], len);
        else
            Outbytes(&g->output, g->fontstring[row], len);
    }
    // The device is taken to be in the font even when it has no string for it.
    g->devfont = (char)letter;
}

// The font letter of a mark: the font it selects, or the message when it is no font letter.
static void Markletter(Glyphmap *g, unsigned char c)
{
    if (Fontrow(c) >= 0)
        Selectfont(g, c);
    else
        Glyphmapreport(g, "unknown escape sequence ESC-0x%x", c);
}

// Whether p starts a whole mark of the font the device is in.
static bool Devfontmark(const Glyphmap *g, const char *p, const char *end)
{
    return end - p >= 3 && p[0] == ESC && p[1] == g->devfont;
}

// A run of marks of the font the device is in, as every bold or italic word is: only their
// marked bytes are written. They are stored straight into the output block, which is flushed
// only when a mark finds it full, as one byte written at a time would find it.
static const char *Takemarks(Glyphmap *g, const char *p, const char *end)
{
    Outblock *o = &g->output;
    while (Devfontmark(g, p, end)) {
        if (o->len == BLOCKSIZE && Outflush(o) != 0) break;
        char *out = o->data + o->len, *full = o->data + BLOCKSIZE;
        for (; out < full && Devfontmark(g, p, end); p += 3)
            *out++ = p[2];
        o->len = out - o->data;
    }
    return p;
}

// A run of plain bytes up to the next mark or the end of the block, in roman.
static const char *Takeplain(Glyphmap *g, const char *p, const char *end)
{
    const char *esc = (const char *)memchr(p, ESC, end - p);
    const char *stop = esc != nullptr ? esc : end;
    if (g->devfont != 'R') Selectfont(g, 'R');
    if (stop - p <= BLOCKSLACK)
        Outshort(&g->output, p, stop - p);
    else
        Outbytes(&g->output, p, stop - p);
    return stop;
}

// How far into a font mark a block ended: the letter or the marked byte to come.
enum Markstate { PLAIN, LETTER, MARKED };

// Decodes one unit at p, or a run of them (plain bytes, marks of the device font); returns
// where the next one starts, and the state when a mark goes on in the next block.
static const char *Decodeunit(Glyphmap *g, const char *p, const char *end, Markstate *state)
{
    if (*p != ESC) return Takeplain(g, p, end);
    if (end - p < 3) {
        // The mark goes on in the next block.
        *state = ++p < end ? MARKED : LETTER;
        if (p < end) Markletter(g, (unsigned char)*p++);
        return p;
    }
    // Most marks are of the font the device is in already.
    if (p[1] == g->devfont) return Takemarks(g, p, end);
    Markletter(g, (unsigned char)p[1]);
    Outbyte(&g->output, p[2]);
    return p + 3;
}

// Whether the window decoder may take the window at p.
static bool Windowfits(const Glyphmap *g, const char *p, const char *end)
{
    return end - p >= WINDOWREAD && BLOCKSIZE - g->output.len >= WINDOWROOM;
}

// Decodes the block from p to end, beginning with the rest of a mark cut off by the block
// before; returns where the next block stands in a mark.
static Markstate Decodeblock(Glyphmap *g, const char *p, const char *end, Markstate state)
{
    if (state == LETTER) {
        Markletter(g, (unsigned char)*p++);
        state = MARKED;
    }
    if (state == MARKED && p < end) {
        // The marked byte is taken as it is, whatever it is.
        Outbyte(&g->output, *p++);
        state = PLAIN;
    }
    bool window = g->window;
    for (size_t len : g->fontstringlen)
        if (len > BLOCKSLACK) window = false;
    // A failed output stops the filter at once, even on an endless input.
    while (p < end && !g->output.failed) {
        if (window) {
            p = Decodewindows(g, p, end);
            if (Windowfits(g, p, end)) {
                // What the window decoder leaves is taken unit by unit, up to the next window.
                for (const char *stop = p + WINDOW; p < stop && !g->output.failed;)
                    p = Decodeunit(g, p, end, &state);
                continue;
            }
        }
        // Near the end of the block or of the room in the output block, a unit at a time.
        if (p < end) p = Decodeunit(g, p, end, &state);
    }
    return state;
}

int Filterstream(Glyphmap *g, FILE *in)
{
    Markstate state = PLAIN;
    g->input.failed = false;
    size_t n;
    while ((n = Readblock(&g->input, in)) > 0) {
        state = Decodeblock(g, g->input.data, g->input.data + n, state);
        if (g->output.interactive) Outflush(&g->output);
        if (g->output.failed) return 1;
    }
    return g->output.failed ? 1 : 0;
}
