// The request dispatch and the named requests, with the footer and heading requests of the
// macro packages.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "morl/morl.h"
#include "morl/pass2/internal.h"

int16_t Fieldnum(const char *field)
{
    if (!field) return 0;
    // Fields split at blanks and tabs only, so one may begin with other white space: that
    // is no sign or digit, and the number is 0 (strtoll would skip it).
    char c = field[0];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return 0;
    // Up to 18 digits cannot pass the 64-bit range and are read here; a longer number is left
    // to strtoll, which clamps it.
    const char *digits = field + (c == '+' || c == '-');
    long long v = 0;
    int n = 0;
    for (; digits[n] >= '0' && digits[n] <= '9'; n++) {
        if (n == 18) return (int16_t)(uint16_t)(unsigned long long)strtoll(field, nullptr, 10);
        v = v * 10 + (digits[n] - '0');
    }
    return (int16_t)(uint16_t)(unsigned long long)(c == '-' ? -v : v);
}

namespace
{

// Reads the name of .ds, .rm or .rr; reports when there is none.
bool Reqname(Morl *m, const char *line, char name[3])
{
    if (Scanname(line + 3, name) == 0) {
        Diagnose(m, ERROR, LOCATED, " no name", nullptr);
        return false;
    }
    return true;
}

void Reqad(Morl *m, const char *)
{
    pass3(m, CMD_KEEP, "both", nullptr, 0);
}

void Reqbp(Morl *m, const char *)
{
    pass3(m, CMD_BREAK, "need", nullptr, 999); // more lines than any page has left
}

void Reqbr(Morl *m, const char *)
{
    pass3(m, CMD_BREAK, "flush", nullptr, 0);
}

void Reqce(Morl *m, const char *line)
{
    const char *f = Field(m, 2, line, 0);
    m->text.centre = f ? Fieldnum(f) : 1;
}

// Diversion is only a way to silence the output: the pages are still counted.
void Reqdi(Morl *m, const char *)
{
    pass3(m, CMD_BREAK, "flush", nullptr, 0);
    m->run.outswitch = m->run.outswitch ? 0 : 1;
}

void Reqds(Morl *m, const char *line)
{
    char name[3];
    if (!Reqname(m, line, name)) return;
    const char *value = Seekstr(m, name, Field(m, 3, line, 0), 1);
    if (m->text.titlefwd != 0 && (name[0] == 'L' || name[0] == 'C' || name[0] == 'R') &&
        (name[1] == 'F' || name[1] == 'H'))
        pass3(m, CMD_KEEP, name, value, 0);
}

void Reqfi(Morl *m, const char *)
{
    m->text.fill = 1;
    pass3(m, CMD_BREAK, "flush", nullptr, 0);
}

void Reqft(Morl *m, const char *line)
{
    char letter = (line[3] == 0 || line[4] == 0) ? 'P' : line[4];
    if (letter == 'P') {
        m->text.font = m->text.prevfont;
        return;
    }
    for (const Fontent *f = m->run.fonts; f->letter; f++) {
        if (f->letter == letter && f->defined == '1') {
            m->text.prevfont = m->text.font;
            m->text.font = letter;
            return;
        }
    }
    Diagnose(m, ERROR, LOCATED, " bad font code", nullptr);
}

void Reqit(Morl *m, const char *line)
{
    Textstate *t = &m->text;
    const char *f2 = Field(m, 2, line, 0);
    if (f2 && Fieldnum(f2) != 1) {
        Diagnose(m, ERROR, LOCATED, " first .it arg must be 1", nullptr);
        return;
    }
    const char *f3 = f2 ? Field(m, 2, f2, 0) : nullptr; // the field after f2
    if (!f3) {
        t->hastrap = 0;
        t->trap[0] = 0;
        return;
    }
    size_t old = t->hastrap ? strlen(t->trap) : 0;
    size_t add = strlen(f3);
    if (old + 1 + add > TRAPSIZE - 1) {
        Diagnose(m, ERROR, LOCATED, " input trap too long", nullptr);
        return;
    }
    t->trap[old] = ',';
    memcpy(t->trap + old + 1, f3, add + 1);
    t->hastrap = 1;
}

void Reqnothing(Morl *, const char *) {}

void Reqna(Morl *m, const char *)
{
    pass3(m, CMD_KEEP, "left", nullptr, 0);
}

void Reqnf(Morl *m, const char *)
{
    m->text.fill = 0;
    pass3(m, CMD_BREAK, "flush", nullptr, 0);
}

void Reqns(Morl *m, const char *)
{
    pass3(m, CMD_KEEP, "nospace", nullptr, 0);
}

void Reqrm(Morl *m, const char *line)
{
    char name[3];
    if (!Reqname(m, line, name)) return;
    int16_t i = Seekmacro(m, name, 0);
    if (i >= 0) {
        Delmacro(m, i);
        return;
    }
    Seekstr(m, name, nullptr, 0);
    if (m->tab.laststr >= 0)
        Delstr(m, m->tab.laststr);
    else
        Diagnose(m, ERROR, LOCATED, " no macro/string", nullptr);
}

void Reqrr(Morl *m, const char *line)
{
    char name[3];
    if (!Reqname(m, line, name)) return;
    int16_t i = Seeknum(m, name, 0, 0);
    if (i >= 0)
        Delnum(m, i);
    else
        Diagnose(m, ERROR, LOCATED, " no register", nullptr);
}

void Reqrs(Morl *m, const char *)
{
    pass3(m, CMD_KEEP, "yesspace", nullptr, 0);
}

void Reqtm(Morl *m, const char *line)
{
    const char *text = line[3] == ' ' ? line + 4 : line + 3;
    pass3(m, CMD_MESSAGE, m->run.filename, text, m->run.lineno);
}

void Reqtr(Morl *m, const char *line)
{
    if (line[3] != ' ') {
        Diagnose(m, ERROR, LOCATED, " unknown translation", nullptr);
        return;
    }
    for (const unsigned char *p = (const unsigned char *)line + 4; *p; p += 2) {
        if (p[1] == 0) {
            m->run.trtab[p[0]] = ' ';
            break;
        }
        m->run.trtab[p[0]] = p[1];
    }
}

// .lF of the first macro package: the footer from the strings by and nb.
void Footer(Morl *m, const char *)
{
    const char *by = Seekstr(m, "by", nullptr, 0);
    const char *nb = Seekstr(m, "nb", nullptr, 0);
    char text[2 * WORKSIZE + 2];
    snprintf(text, sizeof text, by[0] && nb[0] ? "%s; %s" : "%s%s", by, nb);
    pass3(m, CMD_KEEP, "LF", text, 0);
}

// What "%d" writes of v, at out, without a terminating NUL; returns its length. Headings are
// numbered on every call, where formatting costs more than all the rest.
int Decimal(int16_t v, char *out)
{
    char digits[8];
    int n = 0;
    unsigned u = v < 0 ? 0u - (unsigned)v : (unsigned)v;
    do {
        digits[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    int len = 0;
    if (v < 0) out[len++] = '-';
    while (n > 0)
        out[len++] = digits[--n];
    return len;
}

// .nH of the second macro package: the numbered heading string Nh.
void Heading(Morl *m, const char *line)
{
    int16_t *heads = m->text.heads;
    const char *f = Field(m, 2, line, 0);
    int level = f ? Fieldnum(f) : 1;
    if (level <= 0) {
        for (int k = 0; k < NHEADINGS; k++)
            heads[k] = 0;
        level = 1;
    }
    if (level > NHEADINGS) {
        Diagnosef(m, ERROR, LOCATED, " over NH limit (%d)", NHEADINGS);
        level = NHEADINGS;
    }
    heads[level - 1] = (int16_t)(heads[level - 1] + 1);
    for (int k = level; k < NHEADINGS; k++)
        heads[k] = 0;
    char text[NHEADINGS * 8 + 1];
    int len = 0;
    for (int k = 0; k < level; k++) {
        len += Decimal(heads[k], text + len);
        text[len++] = '.';
    }
    text[len] = 0;
    Seekstr(m, "Nh", text, 1);
}

// The named requests, one row a line: the name, the macro package it belongs to (PKG_NONE:
// every document has it) and the handler.
struct Named {
    char name[3];
    int16_t package;
    void (*handler)(Morl *m, const char *line);
};

constexpr Named Namedrequests[] = {
    {"ad", PKG_NONE, Reqad},      // adjust both margins
    {"bp", PKG_NONE, Reqbp},      // begin a page
    {"br", PKG_NONE, Reqbr},      // break
    {"ce", PKG_NONE, Reqce},      // centre lines
    {"di", PKG_NONE, Reqdi},      // divert: the output switched off and on
    {"ds", PKG_NONE, Reqds},      // define a string
    {"fi", PKG_NONE, Reqfi},      // fill
    {"ft", PKG_NONE, Reqft},      // font
    {"i0", PKG_NONE, Reqnothing}, // no effect
    {"it", PKG_NONE, Reqit},      // input trap
    {"lF", PKG_MAN, Footer},      // the footer of -man
    {"lg", PKG_NONE, Reqnothing}, // no effect
    {"li", PKG_NONE, Reqnothing}, // no effect
    {"na", PKG_NONE, Reqna},      // no adjustment
    {"nf", PKG_NONE, Reqnf},      // no fill
    {"nH", PKG_MS, Heading},      // a numbered heading of -ms
    {"ns", PKG_NONE, Reqns},      // no space
    {"ps", PKG_NONE, Reqnothing}, // no effect
    {"rm", PKG_NONE, Reqrm},      // remove a macro or string
    {"rr", PKG_NONE, Reqrr},      // remove a register
    {"rs", PKG_NONE, Reqrs},      // restore spacing
    {"tm", PKG_NONE, Reqtm},      // a message
    {"tr", PKG_NONE, Reqtr},      // translate
    {"vs", PKG_NONE, Reqnothing}, // no effect
};
constexpr Byname Namedbyname(Namedrequests);

} // namespace

// Requests are found by the two bytes of their names; the internal requests (".^") and
// comment lines (".\\") by their first byte.
void Request(Morl *m, const char *line)
{
    const char *req = line + 1;
    // The numeric requests come first, as they are the most frequent; no named request has
    // the name of one, so the order of the two tables decides nothing.
    if (const Numericrow *numeric = Findnumeric(req)) {
        Numericrequest(m, numeric, line);
        return;
    }
    const Named *named = Namedbyname.Find(req);
    if (named && (named->package == PKG_NONE || named->package == m->run.pkgkind)) {
        named->handler(m, line);
        return;
    }
    if (req[0] == '^') {
        Configrequest(m, line);
        return;
    }
    if (req[0] == '\\') return; // a comment line
    Diagnose(m, ERROR, LOCATED, " unknown command", nullptr);
}
