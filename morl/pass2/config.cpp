// The internal ".^" requests: phase markers, and the device vocabulary of the library files.
#include <cstring>

#include "morl/morl.h"
#include "morl/pass2/internal.h"

namespace
{

void Confinit(Morl *m, const char *line)
{
    const char *key = Field(m, 2, line, 0);
    if (!key) return;
    int16_t n = Fieldnum(Field(m, 3, line, 0));
    if (key[0] == 'f' && key[1] == 'h') {
        pass3(m, CMD_KEEP, "fph", nullptr, n);
    } else if (key[0] == 'H' && key[1] == 'F') {
        m->text.titlefwd = n;
    } else if (key[0] == 'N' && key[1] == 'H') {
        for (int k = 0; k < NHEADINGS; k++)
            m->text.heads[k] = 0;
    } else {
        Diagnose(m, ERROR, LOCATED, " unknown initialization", nullptr);
    }
}

// Decodes the string of a character definition: \\ is a backslash, \b a backspace, and a
// backslash before anything else (or at the end) stands for nothing.
void Decode(const char *s, char *out, size_t size)
{
    size_t n = 0;
    while (*s && n + 1 < size) {
        if (*s != '\\') {
            out[n++] = *s++;
            continue;
        }
        if (s[1] == '\\') out[n++] = '\\';
        if (s[1] == 'b') out[n++] = '\b';
        s += s[1] ? 2 : 1;
    }
    out[n] = 0;
}

void Confchar(Morl *m, const char *line)
{
    const char *name = Field(m, 2, line, 0);
    int16_t width = Fieldnum(Field(m, 3, line, 0));
    if (!name || width < 0 || width > MAXCHARWIDTH) {
        Diagnose(m, ERROR, LOCATED, " bad character definition", nullptr);
        return;
    }
    const char *s = Field(m, 4, line, 0);
    if (!s) s = "";
    if (*s == '"') s++;
    char text[WORKSIZE];
    Decode(s, text, sizeof text);
    if (name[0] == 'h' && name[1] == 'y')
        Seekhyph(m, text, width, 1); // the hyphen of the current font
    else
        Seekchar(m, name, width, text, 1);
}

void Conffont(Morl *m, const char *line)
{
    if (line[3] != 0 && line[4] != 0) {
        for (Fontent *f = m->run.fonts; f->letter; f++) {
            if (f->letter == line[4]) {
                f->defined = '1';
                return;
            }
        }
    }
    Diagnose(m, ERROR, LOCATED, " unknown font", nullptr);
}

// Characters and lines to the inch; Scale['i'] stays UNITSPERINCH basic units.
void Confres(Morl *m, const char *line)
{
    int16_t h = Fieldnum(Field(m, 3, line, 0));
    int16_t v = Fieldnum(Field(m, 4, line, 0));
    if (h <= 0 || v <= 0) {
        Diagnose(m, ERROR, LOCATED, " bad cpi resolutions", nullptr);
        return;
    }
    double across = UNITSPERINCH / h, down = UNITSPERINCH / v;
    Seekscale(m, 'm', across, 1);
    m->run.widthunit = across;
    Seekscale(m, 'n', across, 1);
    m->run.lineunit = down;
    Seekscale(m, 'v', down, 1);
}

} // namespace

void Configrequest(Morl *m, const char *line)
{
    switch (line[1] == '^' ? line[2] : 0) {
    case '#':
    case '=':
    case 'd':
    case 'e':
    case 'x': return; // markers of the input pass: nothing to do here
    case 'b': Confinit(m, line); return;
    case 'c': Confchar(m, line); return;
    case 'f': Conffont(m, line); return;
    case 'r': Confres(m, line); return;
    default: Diagnose(m, ERROR, LOCATED, " unknown command", nullptr);
    }
}
