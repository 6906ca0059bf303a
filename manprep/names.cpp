// Names: the two-character names given to long names, the package's names no long name may
// take, and the strings, registers and macros of the document that conditions read.
#include "manprep/manprep.h"

#include <cstring>

// The names of the -man package, of the device and common files and of the formatter's input
// traps, for when the package file cannot be read (Readpackage adds what it finds there).
// Macros first, then strings and registers; blank-separated. Update with the package.
static const char Packagemacros[] =
    "TH SH SS PP LP P TP TQ IP HP PD RS RE EX EE B I SM SB BR RB IR RI BI IB UR UE MT ME SY YS "
    "OP TS TE T& UC aW wT wN fW rW rZ tS iP lI lJ fP tP IN UN nh ss hy fa pc bd cp do cc hw lf "
    "al";
static const char Packagenames[] = "LH CH RH LF CF RF by nb bI pD pI cW lL mL tA hN s1 s2 s3 s4 "
                                   "s5 s6 p1 p2 p3 p4 p5 p6 uR #[ Aq C` C' L\" R\" -- PI C+ "
                                   "R Tm lq rq";

// The requests of the formatter: a macro of the document never takes one of these names.
static const char Requests[] = "ad bp br ce di ds fi ft it i0 lg li na nf ns ps rm rr rs tm tr vs "
                               "ta ll ls in ti po ne sp pl nr so de if ie el lF nH";

// Long names are given names from this pool, in order: a first byte that no page and no
// package uses, and a letter or digit.
static const char Poolfirst[] = "@`~";
static const char Poolsecond[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

void Shortname(const char *s, int len, char key[2])
{
    key[0] = len > 0 ? s[0] : 0;
    key[1] = len > 1 && s[1] != ' ' && s[1] != '\t' ? s[1] : 0;
}

static int Bitindex(const char *name)
{
    return (unsigned char)name[0] << 8 | (unsigned char)name[1];
}

int Bit(const uint8_t *set, const char *name)
{
    int i = Bitindex(name);
    return set[i >> 3] >> (i & 7) & 1;
}

void Setbit(uint8_t *set, const char *name)
{
    int i = Bitindex(name);
    set[i >> 3] = (uint8_t)(set[i >> 3] | 1 << (i & 7));
}

// Sets the bit of every blank-separated name of list in set.
static void Setall(uint8_t *set, const char *list)
{
    const char *s = list;
    while (*s != '\0') {
        while (*s == ' ')
            s++;
        int n = 0;
        while (s[n] != '\0' && s[n] != ' ')
            n++;
        if (n > 0) {
            char key[2];
            Shortname(s, n, key);
            Setbit(set, key);
        }
        s += n;
    }
}

void Prepinit(Prep *p, const char *command, FILE *in, FILE *out, FILE *err)
{
    const char *slash = strrchr(command, '/');
    p->progname = slash != nullptr ? slash + 1 : command;
    p->in = in;
    p->out = out;
    p->err = err;
    p->fill = 1;
    p->font = 'R';
    p->fontmode = 'b';
    p->defmacro = -1;
    p->hyleft = 2;
    p->hyright = 3;
    Setall(p->package, Packagemacros);
    Setall(p->pkgmacro, Packagemacros);
    Setall(p->package, Packagenames);
    Setall(p->package, Requests);
    Setall(p->requests, Requests);
}

int Readpackage(Prep *p, const char *path)
{
    FILE *f = fopen(path, "r");
    if (f == nullptr) return 0;
    char buf[1024];
    while (fgets(buf, sizeof buf, f) != nullptr) {
        if (buf[0] != '.' || strlen(buf) < 5 || buf[3] != ' ') continue;
        int macro = buf[1] == 'd' && buf[2] == 'e';
        if (!macro && !(buf[1] == 'd' && buf[2] == 's') && !(buf[1] == 'n' && buf[2] == 'r'))
            continue;
        char key[2];
        Shortname(buf + 4, buf[5] == '\n' ? 1 : 2, key);
        Setbit(p->package, key);
        if (macro) Setbit(p->pkgmacro, key);
    }
    fclose(f);
    return 1;
}

static int Namehash(const char *s, int len)
{
    unsigned h = 2166136261u;
    for (int i = 0; i < len; i++)
        h = (h ^ (unsigned char)s[i]) * 16777619u;
    return (int)(h % 1024);
}

int Findrename(Prep *p, const char *src, int len)
{
    for (int i = p->renamehead[Namehash(src, len)] - 1; i >= 0; i = p->renamenext[i] - 1)
        if (p->renames[i].srclen == len && memcmp(p->renames[i].src, src, len) == 0) return i;
    return -1;
}

// A name from the pool that the document has not used and the package does not use.
static int Freshname(Prep *p, char dst[2])
{
    int npool = (int)(sizeof Poolfirst - 1) * (int)(sizeof Poolsecond - 1);
    while (p->poolnext < npool) {
        int k = p->poolnext++;
        dst[0] = Poolfirst[k / (int)(sizeof Poolsecond - 1)];
        dst[1] = Poolsecond[k % (int)(sizeof Poolsecond - 1)];
        if (!Bit(p->seen, dst) && !Bit(p->package, dst)) {
            Setbit(p->given, dst);
            return 1;
        }
    }
    return 0;
}

static void Addrename(Prep *p, const char *src, int len, const char dst[2])
{
    if (p->nrenames >= NAMEMAX || len >= LONGNAMEMAX) return;
    int h = Namehash(src, len);
    p->renamenext[p->nrenames] = p->renamehead[h];
    p->renamehead[h] = (int16_t)(p->nrenames + 1);
    Rename *r = &p->renames[p->nrenames++];
    memcpy(r->src, src, len);
    r->srclen = (uint8_t)len;
    r->dst[0] = dst[0];
    r->dst[1] = dst[1];
}

void Mapname(Prep *p, const char *src, int len, int define, char dst[2])
{
    int i = Findrename(p, src, len);
    if (i >= 0) {
        dst[0] = p->renames[i].dst[0];
        dst[1] = p->renames[i].dst[1];
        if (define) Setbit(p->defined, dst);
        return;
    }
    if (len <= 2) {
        Shortname(src, len, dst);
        // A name of the document that the pool already gave to a long name gets one of its
        // own: it was not used before, so every place of it is renamed alike.
        if (Bit(p->given, dst) && Freshname(p, dst)) {
            Addrename(p, src, len, dst);
        } else {
            Setbit(p->seen, dst);
        }
        if (define) Setbit(p->defined, dst);
        return;
    }
    if (len >= LONGNAMEMAX || p->nrenames >= NAMEMAX || !Freshname(p, dst)) {
        // Out of names: the first two bytes, as the formatter would read it.
        Warn(p, "no two-character name left for", src, len);
        Shortname(src, 2, dst);
        return;
    }
    Addrename(p, src, len, dst);
    if (define) Setbit(p->defined, dst);
}

void Aliasname(Prep *p, const char *src, int len, const char dst[2])
{
    int i = Findrename(p, src, len);
    if (i >= 0) {
        p->renames[i].dst[0] = dst[0];
        p->renames[i].dst[1] = dst[1];
    } else {
        Addrename(p, src, len, dst);
    }
    Setbit(p->defined, dst);
}

const char *Findstr(Prep *p, const char name[2], int *len)
{
    for (int i = 0; i < p->nstrs; i++)
        if (memcmp(p->strs[i].name, name, 2) == 0) {
            *len = p->strs[i].len;
            return p->strs[i].val;
        }
    return nullptr;
}

void Setstr(Prep *p, const char name[2], const char *val, int len)
{
    int i = 0;
    while (i < p->nstrs && memcmp(p->strs[i].name, name, 2) != 0)
        i++;
    if (i == p->nstrs) {
        if (p->nstrs >= STRMAX) return;
        p->nstrs++;
    }
    Strvalue *s = &p->strs[i];
    memcpy(s->name, name, 2);
    if (len > STRVALMAX) len = STRVALMAX;
    memcpy(s->val, val, len);
    s->len = (int16_t)len;
}

int Findreg(Prep *p, const char name[2], long *val)
{
    for (int i = 0; i < p->nregs; i++)
        if (memcmp(p->regs[i].name, name, 2) == 0) {
            *val = p->regs[i].val;
            return 1;
        }
    return 0;
}

void Setreg(Prep *p, const char name[2], long val)
{
    int i = 0;
    while (i < p->nregs && memcmp(p->regs[i].name, name, 2) != 0)
        i++;
    if (i == p->nregs) {
        if (p->nregs >= REGMAX) return;
        p->nregs++;
    }
    memcpy(p->regs[i].name, name, 2);
    p->regs[i].val = val;
}

int Findmacro(Prep *p, const char name[2])
{
    return p->macroat[Bitindex(name)] - 1;
}

int Addmacro(Prep *p, const char name[2])
{
    int i = Findmacro(p, name);
    if (i < 0) {
        if (p->nmacros >= MACMAX) return -1;
        i = p->nmacros++;
        p->macroat[Bitindex(name)] = (int16_t)(i + 1);
    }
    Pagemacro *m = &p->macros[i];
    memcpy(m->name, name, 2);
    m->fill = 0;
    m->body = p->bodyused;
    m->bodylen = 0;
    return i;
}
