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

int Filterstream(Glyphmap *g, FILE *in)
{
    // How far into a font mark the last block ended: the letter or the marked byte to come.
    enum { PLAIN, LETTER, MARKED } state = PLAIN;
    g->input.failed = false;
    size_t n;
    while ((n = Readblock(&g->input, in)) > 0) {
        const char *p = g->input.data, *end = p + n;
        if (state == LETTER) {
            Markletter(g, (unsigned char)*p++);
            state = MARKED;
        }
        if (state == MARKED && p < end) {
            // The marked byte is taken as it is, whatever it is.
            Outbyte(&g->output, *p++);
            state = PLAIN;
        }
        // A failed output stops the filter at once, even on an endless input.
        while (p < end && !g->output.failed) {
            if (*p == ESC) {
                if (end - p < 3) {
                    // The mark goes on in the next block.
                    state = ++p < end ? MARKED : LETTER;
                    if (p < end) Markletter(g, (unsigned char)*p++);
                    break;
                }
                // Most marks are of the font the device is in already.
                if (p[1] != g->devfont) Markletter(g, (unsigned char)p[1]);
                Outbyte(&g->output, p[2]);
                p += 3;
                continue;
            }
            // A run of plain bytes, in roman.
            const char *esc = (const char *)memchr(p, ESC, end - p);
            const char *stop = esc != nullptr ? esc : end;
            if (g->devfont != 'R') Selectfont(g, 'R');
            if (stop - p <= BLOCKSLACK)
                Outshort(&g->output, p, stop - p);
            else
                Outbytes(&g->output, p, stop - p);
            p = stop;
        }
        if (g->output.interactive) Outflush(&g->output);
        if (g->output.failed) return 1;
    }
    return g->output.failed ? 1 : 0;
}
