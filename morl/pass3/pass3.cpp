// The output pass: recognising command words, filling words into the pending line, the break.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "morl/morl.h"
#include "morl/pass3/internal.h"
#include "morl/pass3/word.h"

namespace
{

// What the call is, as far as the break needs to know before the command's own effect.
enum Kind {
    K_WORD,     // a word of text
    K_OTHER,    // a command with nothing special before its effect
    K_CENTER,   // the break writes the line centred
    K_NEED,     // breaks only when the room asked for is missing, then ends the page
    K_TOINDENT, // may move to the indent instead of breaking
    K_TITLE,    // one of the six title names
    K_UNKNOWN,  // reported after the break
};

// One call of the pass, handed along so that a failure can show all four arguments.
struct Call {
    int16_t len;
    const char *word;
    const char *sarg;
    int16_t narg;
    Kind kind;
    size_t bytes; // of a word: its length in bytes
};

using Handler = void (*)(Morl *m, const Call *c);

void Cmdboth(Morl *m, const Call *)
{
    m->out.Adjust = ADJ_BOTH;
}

void Cmdleft(Morl *m, const Call *)
{
    m->out.Adjust = ADJ_LEFT;
}

void Cmdnospace(Morl *m, const Call *)
{
    m->out.Nospace = 1;
}

void Cmdyesspace(Morl *m, const Call *)
{
    m->out.Nospace = 0;
}

void Cmdfph(Morl *m, const Call *c)
{
    m->out.Firsthead = c->narg;
}

void Cmdindent(Morl *m, const Call *c)
{
    m->out.Indent = c->narg;
}

void Cmdlinelen(Morl *m, const Call *c)
{
    m->out.Linelen = c->narg;
}

void Cmdpageoffset(Morl *m, const Call *c)
{
    m->out.Pageoffset = c->narg;
}

void Cmdpagelen(Morl *m, const Call *c)
{
    m->out.Pagelen = c->narg;
}

void Cmdvspace(Morl *m, const Call *c)
{
    m->out.Vspace = c->narg == 0 ? 1 : c->narg;
}

void Cmdtempindent(Morl *m, const Call *c)
{
    Output *o = &m->out;
    // A null sign string is taken as the absolute form, as "" is.
    if ((c->sarg == nullptr || c->sarg[0] == 0) && c->narg >= 0) {
        o->Tempindent = (int16_t)(c->narg - o->Indent);
    } else {
        // Never start a line left of the page offset.
        int t = c->narg;
        if (t < -o->Indent) t = -o->Indent;
        o->Tempindent = (int16_t)t;
    }
}

// Empties the pending line and gives it the width; -1 is no pending line.
void Emptyline(Output *o, int16_t width)
{
    o->Outbuf[0] = 0;
    o->Outlen = 0;
    o->Ngaps = 0;
    o->Linewidth = width;
}

void Cmdspace(Morl *m, const Call *)
{
    Output *o = &m->out;
    if (o->Nospace) return;
    // A pending line that no word fits behind: the next word or break writes it blank.
    Emptyline(o, (int16_t)(o->Linelen - 1));
}

// Makes the owned text in slot a copy of text, or absent when text is null. The old text's
// storage is kept when the new one fits in it, as the hyphen of a hyphenated word and the
// blank that replaces it after the word do: an allocation and a release saved each time.
void Settext(Morl *m, char **slot, const char *text)
{
    if (text && *slot) {
        size_t n = strlen(text);
        if (n <= strlen(*slot)) {
            memcpy(*slot, text, n + 1);
            return;
        }
    }
    Freestr(slot);
    *slot = text ? Newstr(m, text) : nullptr;
}

void Dropseparator(Output *o)
{
    Freestr(&o->Separator);
    o->Seplen = 0;
}

// The size rule: every append of n bytes to a line of base bytes is tested before any byte
// of it is made.
int Room(Morl *m, const Call *c, int base, size_t n)
{
    if ((size_t)base + n < OUTBUFSIZE) return 1;
    Pass3report(m, c->len, c->word, c->sarg, c->narg, "output line too big");
    return 0;
}

// The width rule: a pending line never grows past the largest 16-bit width, which would
// wrap to the "no line pending" of a negative width and lose the line.
int Widthroom(Morl *m, const Call *c, int width)
{
    if (width <= INT16_MAX) return 1;
    Pass3report(m, c->len, c->word, c->sarg, c->narg, "output line too big");
    return 0;
}

void Appendbytes(Output *o, const char *s, size_t n)
{
    memcpy(o->Outbuf + o->Outlen, s, n);
    o->Outlen = (int16_t)(o->Outlen + n);
    o->Outbuf[o->Outlen] = 0;
}

void Appendspaces(Output *o, int n)
{
    memset(o->Outbuf + o->Outlen, ' ', n);
    o->Outlen = (int16_t)(o->Outlen + n);
    o->Outbuf[o->Outlen] = 0;
}

void Cmdgap(Morl *m, const Call *c)
{
    Output *o = &m->out;
    if (o->Linewidth < 0) return;
    int n = c->narg - 1;
    if (n <= 0) return;
    if (!Room(m, c, o->Outlen, n) || !Widthroom(m, c, o->Linewidth + n)) return;
    // Fixed space: not a gap, so adjusting never stretches it.
    Appendspaces(o, n);
    o->Linewidth = (int16_t)(o->Linewidth + n);
}

void Cmdtabto(Morl *m, const Call *c)
{
    Output *o = &m->out;
    if (o->Linewidth < 0) Emptyline(o, 0);
    if (c->narg <= o->Linewidth) return;
    int n = c->narg - o->Linewidth;
    if (!Room(m, c, o->Outlen, n)) return;
    Appendspaces(o, n);
    o->Linewidth = c->narg;
    // The space left of a tab position is never stretched.
    Dropseparator(o);
    o->Ngaps = 0;
}

void Cmdhyphen(Morl *m, const Call *c)
{
    Output *o = &m->out;
    Dropseparator(o);
    Settext(m, &o->Hyphen, c->sarg);
    o->Hyphenlen = c->narg;
}

void Cmduserhyphen(Morl *m, const Call *c)
{
    Output *o = &m->out;
    // The hyphen text stays when the next part fits, and ends the line when it does not.
    Settext(m, &o->Separator, c->sarg);
    o->Seplen = c->narg;
    Settext(m, &o->Hyphen, c->sarg);
    o->Hyphenlen = c->narg;
}

// Which of the six title names, LH CH RH LF CF RF, the word is exactly, or -1. (Every word
// that the title pattern of the table would let through to the comparison starts with one of
// them, so the comparison alone decides.)
int Titleindex(const char *w)
{
    if (w[0] == 0 || w[1] == 0 || w[2] != 0) return -1;
    int side = w[0] == 'L' ? 0 : w[0] == 'C' ? 1 : w[0] == 'R' ? 2 : -1;
    int place = w[1] == 'H' ? 0 : w[1] == 'F' ? 3 : -1;
    return side < 0 || place < 0 ? -1 : side + place;
}

char **Titleslot(Output *o, int i)
{
    switch (i) {
    case 0: return &o->LH;
    case 1: return &o->CH;
    case 2: return &o->RH;
    case 3: return &o->LF;
    case 4: return &o->CF;
    default: return &o->RF;
    }
}

void Cmdtitle(Morl *m, const Call *c)
{
    char **slot = Titleslot(&m->out, Titleindex(c->word));
    Freestr(slot);
    *slot = c->sarg ? Newstr(m, c->sarg) : nullptr;
}

// The separator is the one blank that adjusting may stretch.
bool Blankseparator(const Output *o)
{
    return o->Seplen == 1 && o->Separator && o->Separator[0] == ' ' && o->Separator[1] == '\0';
}

// After every word, and for "nohyphen": back to a single blank and no pending hyphen.
void Wordend(Morl *m)
{
    Output *o = &m->out;
    if (!Blankseparator(o)) {
        Settext(m, &o->Separator, " ");
        o->Seplen = 1;
    }
    if (o->Hyphenlen > 0) {
        Freestr(&o->Hyphen);
        o->Hyphenlen = 0;
    }
}

void Cmdnohyphen(Morl *m, const Call *)
{
    Wordend(m);
}

// What the break needs to know of a command, and what the command does after it.
struct Command {
    Kind kind;
    Handler handler; // null: the break is the whole effect
};

// The command a word names, or null. A word is recognised by its first letters alone, as
// many as tell the commands apart: "b" is both, "fl" flush, "pagel" pagelen.
const Command *Findcommand(const char *w)
{
    static const Command both = {K_OTHER, Cmdboth};
    static const Command center = {K_CENTER, nullptr};
    static const Command plainbreak = {K_OTHER, nullptr};
    static const Command fph = {K_OTHER, Cmdfph};
    static const Command gap = {K_OTHER, Cmdgap};
    static const Command hyphen = {K_OTHER, Cmdhyphen};
    static const Command indent = {K_OTHER, Cmdindent};
    static const Command left = {K_OTHER, Cmdleft};
    static const Command linelen = {K_OTHER, Cmdlinelen};
    static const Command need = {K_NEED, nullptr};
    static const Command nospace = {K_OTHER, Cmdnospace};
    static const Command pagelen = {K_OTHER, Cmdpagelen};
    static const Command pageoffset = {K_OTHER, Cmdpageoffset};
    static const Command space = {K_OTHER, Cmdspace};
    static const Command tabto = {K_OTHER, Cmdtabto};
    static const Command tempindent = {K_OTHER, Cmdtempindent};
    static const Command toindent = {K_TOINDENT, nullptr};
    static const Command userhyphen = {K_OTHER, Cmduserhyphen};
    static const Command vspace = {K_OTHER, Cmdvspace};
    static const Command yesspace = {K_OTHER, Cmdyesspace};
    static const Command nohyphen = {K_OTHER, Cmdnohyphen};
    static const Command title = {K_TITLE, Cmdtitle};
    switch (w[0]) {
    case 'b': return &both;
    case 'c': return &center;
    case 'e': return &plainbreak; // as "center" without centring
    case 'f': return w[1] == 'l' ? &plainbreak : w[1] == 'p' ? &fph : nullptr; // flush, fph
    case 'g': return &gap;
    case 'h': return &hyphen;
    case 'i': return &indent;
    case 'l': return w[1] == 'e' ? &left : w[1] == 'i' ? &linelen : nullptr;
    case 'n':
        // "nohyphen" is taken whole, before the first letters that would make it "nospace".
        if (strcmp(w, "nohyphen") == 0) return &nohyphen;
        return w[1] == 'e' ? &need : w[1] == 'o' ? &nospace : nullptr;
    case 'p':
        if (strncmp(w, "page", 4) != 0) return nullptr;
        return w[4] == 'l' ? &pagelen : w[4] == 'o' ? &pageoffset : nullptr;
    case 's': return &space;
    case 't':
        return w[1] == 'a' ? &tabto : w[1] == 'e' ? &tempindent : w[1] == 'o' ? &toindent : nullptr;
    case 'u': return &userhyphen;
    case 'v': return &vspace;
    case 'y': return &yesspace;
    default: return Titleindex(w) >= 0 ? &title : nullptr;
    }
}

// A word when no line is pending: it starts one, whatever its width.
int Startline(Morl *m, const Call *c)
{
    Output *o = &m->out;
    size_t n = c->bytes;
    // A word is at most 255 bytes from the interpretation pass; a longer one is refused
    // rather than written past the buffer.
    if (!Room(m, c, 0, n)) return 0;
    o->Outlen = 0;
    Appendbytes(o, c->word, n);
    o->Linewidth = c->len;
    o->Ngaps = 0;
    return 1;
}

// A word that fits behind the pending line, with its separator.
int Addword(Morl *m, const Call *c)
{
    Output *o = &m->out;
    if (o->Seplen + c->len <= 0) return 1;
    int sep = o->Seplen > 0 && o->Separator;
    bool blank = sep && Blankseparator(o);
    size_t seplen = blank ? 1 : sep ? strlen(o->Separator) : 0;
    size_t n = c->bytes;
    if (!Room(m, c, o->Outlen, seplen + n)) return 0;
    if (blank) {
        if (o->Ngaps < OUTBUFSIZE) o->Gaps[o->Ngaps++] = o->Outlen;
        Appendbytes(o, " ", 1);
    } else if (sep) {
        Appendbytes(o, o->Separator, seplen);
    }
    if (c->len > 0) Appendbytes(o, c->word, n);
    o->Linewidth = (int16_t)(o->Linewidth + o->Seplen + c->len);
    return 1;
}

// The break: writes the pending line (Vspace times a line) and opens and closes pages.
// Returns 0 when the pending hyphen does not fit, which ends the call.
int Break(Morl *m, const Call *c)
{
    Output *o = &m->out;
    int times = o->Vspace > 1 ? o->Vspace : 1;
    for (int k = 0; k < times; k++) {
        if (o->Lineno == 1) Pagetop(m);
        if (k == 0 && o->Hyphenlen > 0 && o->Hyphen) {
            size_t n = strlen(o->Hyphen);
            if (!Room(m, c, o->Outlen, n) || !Widthroom(m, c, o->Linewidth + o->Hyphenlen)) {
                // Kept, it would make every later break fail the same way, and the rest
                // of the document would be lost; the line is written without it.
                Freestr(&o->Hyphen);
                o->Hyphenlen = 0;
                return 0;
            }
            Appendbytes(o, o->Hyphen, n);
            o->Linewidth = (int16_t)(o->Linewidth + o->Hyphenlen);
        }
        while (o->Outlen > 0 && o->Outbuf[o->Outlen - 1] == ' ') {
            if (o->Ngaps > 0 && o->Gaps[o->Ngaps - 1] == o->Outlen - 1) o->Ngaps--;
            o->Outbuf[--o->Outlen] = 0;
            o->Linewidth = (int16_t)(o->Linewidth - 1);
        }
        if (o->Outlen == 0) {
            Putch(m, '\n');
        } else if (c->kind == K_CENTER) {
            Writecentred(m);
        } else if (o->Adjust == ADJ_LEFT || c->len < 0 || o->Ngaps == 0) {
            // The last line of a paragraph, which a command ends, is never stretched.
            Writeleft(m);
        } else {
            Writeadjusted(m);
        }
        o->Lineno++;
        Emptyline(o, -1);
        o->Tempindent = 0;
        o->Nospace = 0;
        if (k == 0 && c->kind == K_NEED) Newlinesto(m, Bottomline(o));
        if (o->Lineno >= Bottomline(o)) Pagebottom(m);
        // "need" has finished the page: the blank lines of the line spacing that are left
        // would only open the next page (at the end of the input, one never finished).
        if (c->kind == K_NEED) break;
    }
    return 1;
}

// The quick way of the common word, which needs none of the general one's tests. It is open
// while the word-end reset would have nothing to do after a word (the separator is the single
// blank and no hyphen waits) and no call is traced, up to the room of the line, which no 16-bit
// width may pass.
void Openquick(Output *o)
{
    int room = o->Linelen - o->Pageoffset - o->Indent - o->Tempindent;
    bool plain = o->Hyphenlen <= 0 && Blankseparator(o) && !o->Trace;
    o->Quickroom = plain ? (room < INT16_MAX ? room : INT16_MAX) : QUICK_NONE;
}

// The word that starts a pending line, as Startline makes it.
void Quickstart(Output *o, int16_t len, const char *word, size_t bytes)
{
    memcpy(o->Outbuf, word, bytes);
    o->Outbuf[bytes] = 0;
    o->Outlen = (int16_t)bytes;
    o->Linewidth = len;
    o->Ngaps = 0;
}

// A word: added to the pending line if it fits, else it breaks the line and starts the next.
void Word(Morl *m, const Call *c)
{
    Output *o = &m->out;
    if (o->Linewidth < 0) {
        if (!Startline(m, c)) return;
    } else if (o->Linewidth + o->Seplen + c->len + c->narg <=
                   o->Linelen - o->Pageoffset - o->Indent - o->Tempindent &&
               o->Linewidth + o->Seplen + c->len <= INT16_MAX) {
        // A word that would take the line past 16 bits of width breaks it like one that
        // does not fit.
        if (!Addword(m, c)) return;
    } else {
        if (!Break(m, c)) return;
        if (!Startline(m, c)) return;
    }
    Wordend(m);
}

// "toindent" short of the indent: spaces up to it instead of a break. Returns 0 when the
// spaces do not fit, which ends the call.
int Toindent(Morl *m, const Call *c, int *moved)
{
    Output *o = &m->out;
    int w = o->Linewidth >= 0 ? o->Linewidth : 0;
    *moved = 0;
    if (o->Tempindent + w >= 0) return 1;
    int n = -(o->Tempindent + w);
    if (!Room(m, c, o->Linewidth < 0 ? 0 : o->Outlen, n) || !Widthroom(m, c, w + n)) return 0;
    if (o->Linewidth < 0) Emptyline(o, 0);
    Appendspaces(o, n);
    o->Linewidth = (int16_t)(w + n);
    o->Ngaps = 0;
    Dropseparator(o);
    *moved = 1;
    return 1;
}

} // namespace

void Outputinit(Output *o)
{
    memset(o, 0, sizeof *o);
    o->Linelen = 78;
    o->Pagelen = 66;
    o->Topmargin = 5;
    o->Botmargin = 5;
    o->Vspace = 1;
    o->Adjust = ADJ_BOTH;
    o->Padright = 0;
    o->Nospace = 1;
    o->Lineno = 1;
    o->Pageno = 1;
    o->Linewidth = -1;
    o->Separator = nullptr; // start-up sets the first one
    o->Seplen = 0;
    o->Trace = nullptr;
    o->Quickroom = QUICK_STALE;
}

namespace
{

// A word the general way, its bytes at text with a NUL.
void Textword(Morl *m, int16_t len, const char *text, size_t bytes)
{
    if (m->out.Trace || len < 0) {
        pass3(m, len, text, nullptr, 0); // traced, or taken for a command, as any call
        return;
    }
    Call c = {len, text, nullptr, 0, K_WORD, bytes};
    Word(m, &c);
    m->out.Quickroom = QUICK_STALE;
}

// A word the general way. Its bytes are copied with a NUL for the trace and the messages,
// which show the word as a text; on this way that costs little beside the break it mostly
// makes. A word longer than any line, which is refused, is copied into storage of its own.
void Wordcall(Morl *m, int16_t len, const char *word, size_t bytes)
{
    char text[OUTBUFSIZE + 1];
    if (bytes < sizeof text) {
        memcpy(text, word, bytes);
        text[bytes] = 0;
        Textword(m, len, text, bytes);
        return;
    }
    char *longer = (char *)malloc(bytes + 1);
    if (!longer) {
        Diagnose(m, FATAL, LOCATED, " out of malloc space for a word", nullptr);
        return;
    }
    memcpy(longer, word, bytes);
    longer[bytes] = 0;
    Textword(m, len, longer, bytes);
    free(longer);
}

} // namespace

void Pass3otherword(Morl *m, int16_t len, const char *word, size_t bytes)
{
    Output *o = &m->out;
    if (o->Quickroom == QUICK_STALE) Openquick(o); // the first word after a general call
    if (o->Quickroom != QUICK_NONE && len >= 0) {
        if (o->Linewidth < 0 && bytes < OUTBUFSIZE) {
            Quickstart(o, len, word, bytes);
            return;
        }
        if (Quickfits(o, len, bytes)) {
            Quickadd(o, len, word, bytes);
            return;
        }
    }
    Wordcall(m, len, word, bytes); // a break, a word too big, the trace, or the way closed
}

namespace
{

// Whether a command breaks the pending line before its effect: 1 or 0, or -1 when the spaces
// of "toindent" do not fit, which ends the call.
int Breaks(Morl *m, const Call *c)
{
    Output *o = &m->out;
    if (c->len == CMD_KEEP) return 0;
    if (c->kind == K_NEED) return o->Lineno + c->narg >= Bottomline(o); // even with no line
    if (c->kind == K_TOINDENT) {
        int moved;
        if (!Toindent(m, c, &moved)) return -1;
        if (moved) return 0;
    }
    return o->Linewidth >= 0;
}

// A command: the break it asks for, then its own effect.
void Runcommand(Morl *m, Call *c)
{
    const Command *cmd = Findcommand(c->word);
    c->kind = cmd ? cmd->kind : K_UNKNOWN;
    int brk = Breaks(m, c);
    if (brk < 0 || (brk && !Break(m, c))) return;
    if (c->len == CMD_BREAK) m->out.Padright = 1;
    if (!cmd)
        Pass3report(m, c->len, c->word, c->sarg, c->narg, "unknown request");
    else if (cmd->handler)
        cmd->handler(m, c);
}

// One call of the general way.
void Call3(Morl *m, int16_t len, const char *word, const char *sarg, int16_t narg)
{
    Output *o = &m->out;
    if (o->Trace)
        fprintf(o->Trace, "%d|%s|%s|%d\n", len, word ? word : "(none)", sarg ? sarg : "(none)",
                narg);
    if (len == CMD_MESSAGE) {
        Pass3report(m, len, word, sarg, narg, nullptr);
        return;
    }
    Call c = {len, word ? word : "", sarg, narg, K_WORD, 0};
    if (len >= 0) {
        c.bytes = strlen(c.word);
        Word(m, &c);
    } else {
        Runcommand(m, &c);
    }
}

} // namespace

void pass3(Morl *m, int16_t len, const char *word, const char *sarg, int16_t narg)
{
    Call3(m, len, word, sarg, narg);
    m->out.Quickroom = QUICK_STALE;
}
