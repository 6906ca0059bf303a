// The font-escape stream: plain bytes and three-byte font marks, and the device font.
#include "glyphmap/glyphmap.h"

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
    const char *s = g->device != nullptr && row >= 0 ? g->device->strings[row] : nullptr;
    if (s != nullptr) fputs(s, g->out);
    // The device is taken to be in the font even when it has no string for it.
    g->devfont = (char)letter;
}

int Filterstream(Glyphmap *g, FILE *in)
{
    int c, unchecked = OUTCHECK;
    while ((c = getc_unlocked(in)) != EOF) {
        // Standard output is looked at once a buffer's worth of input, so that a failed
        // output stops an endless input.
        if (--unchecked == 0) {
            if (ferror(g->out)) return 1;
            unchecked = OUTCHECK;
        }
        if (c != ESC) {
            Selectfont(g, 'R');
            putc_unlocked(c, g->out);
            continue;
        }
        if ((c = getc_unlocked(in)) == EOF) break;
        if (Fontrow(c) >= 0)
            Selectfont(g, c);
        else
            Glyphmapreport(g, "unknown escape sequence ESC-0x%x", c);
        // The marked byte is taken as it is, whatever it is.
        if ((c = getc_unlocked(in)) == EOF) break;
        putc_unlocked(c, g->out);
    }
    return ferror(g->out) ? 1 : 0;
}
