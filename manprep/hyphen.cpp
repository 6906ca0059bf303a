// Hyphenation by patterns: the pattern file read into a trie, the break points of a word, and
// the soft hyphens written into the words of a text line.
#include "manprep/manprep.h"

#include <cstring>

namespace
{

int Symbol(char c)
{
    return c == '.' ? 0 : c - 'a' + 1;
}

int Isletter(char c)
{
    return (unsigned)((c | 0x20) - 'a') < 26;
}

uint32_t Hashrun(const char *s, int len)
{
    uint32_t h = 2166136261u;
    for (int i = 0; i < len; i++)
        h = (h ^ (uint8_t)s[i]) * 16777619u;
    return h;
}

// A pattern line taken apart: its letters (with the dots) and the level before each of them
// and after the last.
struct Pattern {
    char letters[HYPATMAX];
    uint8_t level[HYPATMAX + 1];
    int len;
};

// Reads one pattern; 0 when the line is none (two digits together, a dot inside, no letter,
// too long).
int Parsepattern(const char *s, int n, Pattern *pt)
{
    memset(pt->level, 0, sizeof pt->level);
    pt->len = 0;
    int digit = 0;
    for (int i = 0; i < n; i++) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            if (digit) return 0;
            pt->level[pt->len] = (uint8_t)(c - '0');
            digit = 1;
            continue;
        }
        digit = 0;
        if (c == '.' && i > 0 && i < n - 1) return 0;
        if (pt->len >= HYPATMAX) return 0;
        pt->letters[pt->len++] = c;
    }
    if (pt->len == 0) return 0;
    int letters =
        pt->len - (pt->letters[0] == '.') - (pt->len > 1 && pt->letters[pt->len - 1] == '.');
    return letters > 0;
}

// Puts a pattern into the trie; 0 when the trie or the level store is full.
int Addpattern(Hyphenation *h, const Pattern *pt)
{
    int node = 0;
    for (int i = 0; i < pt->len; i++) {
        int sym = Symbol(pt->letters[i]);
        if (h->next[node][sym] == 0) {
            if (h->nnodes >= HYNODES) return 0;
            h->next[node][sym] = (uint16_t)h->nnodes++;
        }
        node = h->next[node][sym];
    }
    if (h->stored + pt->len + 1 > HYLEVELS) return 0;
    h->levels[node] = h->stored + 1;
    memcpy(h->store + h->stored, pt->level, pt->len + 1);
    h->stored += pt->len + 1;
    if (pt->len > h->maxdepth) h->maxdepth = pt->len;
    return 1;
}

// Stores an exception word written with hyphens at its break points; 0 when the table is
// full or the word too long.
int Addexception(Hyphenation *h, const char *s, int n)
{
    char word[HYPATMAX];
    uint64_t points = 0;
    int len = 0;
    for (int i = 0; i < n; i++) {
        if (s[i] == '-') {
            if (len > 0) points |= (uint64_t)1 << len;
            continue;
        }
        if (len >= HYPATMAX || s[i] == '.') return 0;
        word[len++] = s[i];
    }
    if (len == 0 || h->nexc >= HYEXCMAX || h->stored + len + 1 > HYLEVELS) return 0;
    h->excword[h->nexc] = h->stored;
    h->store[h->stored] = (uint8_t)len;
    memcpy(h->store + h->stored + 1, word, len);
    h->stored += len + 1;
    h->excpoints[h->nexc] = points;
    uint32_t slot = Hashrun(word, len) % HYEXCMAX;
    h->excnext[h->nexc] = h->exchead[slot];
    h->exchead[slot] = (int16_t)(h->nexc + 1);
    h->nexc++;
    return 1;
}

int Findexception(const Hyphenation *h, const char *run, int len, uint64_t *points)
{
    for (int k = h->exchead[Hashrun(run, len) % HYEXCMAX]; k > 0; k = h->excnext[k - 1]) {
        const uint8_t *w = h->store + h->excword[k - 1];
        if (w[0] == len && memcmp(w + 1, run, len) == 0) {
            *points = h->excpoints[k - 1];
            return 1;
        }
    }
    return 0;
}

// Whether every byte of a line is one a pattern or an exception of ours is made of: the
// letters a to z, digits, the dot and the hyphen. Patterns for other letters (accented
// ones, ligatures, the apostrophe) stand for words that are never hyphenated here.
int Ourletters(const char *s, int n)
{
    for (int i = 0; i < n; i++) {
        char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return 0;
    }
    return 1;
}

} // namespace

int Readpatterns(Prep *p, const char *path)
{
    Hyphenation *h = &p->hy;
    FILE *f = fopen(path, "r");
    if (f == nullptr) return 0;
    memset(h, 0, sizeof *h);
    h->nnodes = 1;
    char buf[256];
    int lineno = 0, patterns = 0;
    const char *bad = nullptr;
    while (bad == nullptr && fgets(buf, sizeof buf, f) != nullptr) {
        int n = (int)strlen(buf);
        lineno++;
        if (n == (int)sizeof buf - 1 && buf[n - 1] != '\n') {
            bad = "line too long for a hyphenation pattern";
            break;
        }
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ' ||
                         buf[n - 1] == '\t'))
            n--;
        // The first line names the encoding; lines of capitals are settings of the file.
        if (lineno == 1 || n == 0 || (buf[0] >= 'A' && buf[0] <= 'Z')) continue;
        if (memchr(buf, ' ', n) != nullptr || memchr(buf, '\t', n) != nullptr) {
            bad = "not a hyphenation pattern:";
        } else if (!Ourletters(buf, n)) {
            continue;
        } else if (memchr(buf, '-', n) != nullptr) {
            if (strpbrk(buf, "0123456789") != nullptr && strpbrk(buf, "0123456789") < buf + n)
                bad = "not a hyphenation pattern:";
            else if (!Addexception(h, buf, n))
                bad = "too many hyphenation exceptions, at";
        } else {
            Pattern pt;
            if (!Parsepattern(buf, n, &pt))
                bad = "not a hyphenation pattern:";
            else if (!Addpattern(h, &pt))
                bad = "too many hyphenation patterns, at";
            else
                patterns++;
        }
        if (bad != nullptr) buf[n] = '\0';
    }
    fclose(f);
    if (bad != nullptr)
        fprintf(p->err, "%s: %s:%d: %s %.40s; no hyphenation\n", p->progname, path, lineno, bad,
                buf);
    else if (patterns == 0 && h->nexc == 0)
        fprintf(p->err, "%s: %s: no hyphenation patterns\n", p->progname, path);
    if (bad != nullptr || (patterns == 0 && h->nexc == 0)) {
        memset(h, 0, sizeof *h);
        return 0;
    }
    h->on = 1;
    return 1;
}

uint64_t Breakpoints(Prep *p, const char *run, int len, int left, int right)
{
    Hyphenation *h = &p->hy;
    if (len < left + right || len > HYRUNMAX - 2) return 0;
    uint64_t points = 0;
    if (!Findexception(h, run, len, &points)) {
        // The word between dots; level[k] is the highest level before symbol k.
        char w[HYRUNMAX];
        uint8_t level[HYRUNMAX + 1];
        int n = len + 2;
        w[0] = '.';
        memcpy(w + 1, run, len);
        w[n - 1] = '.';
        memset(level, 0, n + 1);
        for (int i = 0; i < n; i++) {
            int node = 0;
            for (int j = i; j < n; j++) {
                node = h->next[node][Symbol(w[j])];
                if (node == 0) break;
                if (h->levels[node] == 0) continue;
                const uint8_t *lv = h->store + h->levels[node] - 1;
                for (int k = 0; k <= j - i + 1; k++)
                    if (lv[k] > level[i + k]) level[i + k] = lv[k];
            }
        }
        // A break before letter k of the run is the level before symbol k + 1 of the word.
        for (int k = 1; k < len; k++)
            if (level[k + 1] & 1) points |= (uint64_t)1 << k;
    }
    uint64_t allowed = 0;
    for (int k = left; k <= len - right; k++)
        allowed |= (uint64_t)1 << k;
    return points & allowed;
}

namespace
{

// The break points of a run of at most 24 letters, given as its lowercase letters packed
// eight to a word (zeros after them), through the cache of the runs met last.
uint64_t Cachedpoints(Prep *p, const uint64_t w[3], int len)
{
    Hyphenation *h = &p->hy;
    uint64_t mix = (w[0] * 0x9E3779B97F4A7C15u) ^ (w[1] * 0xC2B2AE3D27D4EB4Fu) ^ w[2];
    // Two places for each hash, the run met last in the first.
    Hyphcache *pair = &h->cache[(mix >> 40 ^ mix >> 17) % HYCACHE & ~1u];
    for (int k = 0; k < 2; k++) {
        const Hyphcache *c = &pair[k];
        if (c->len == len && c->left == p->hyleft && c->right == p->hyright && c->run[0] == w[0] &&
            c->run[1] == w[1] && c->run[2] == w[2])
            return c->points;
    }
    pair[1] = pair[0];
    Hyphcache *c = &pair[0];
    char run[24];
    for (int k = 0; k < len; k++)
        run[k] = (char)(w[k >> 3] >> 8 * (k & 7));
    uint64_t points = Breakpoints(p, run, len, p->hyleft, p->hyright);
    memcpy(c->run, w, sizeof c->run);
    c->len = (uint8_t)len;
    c->left = (uint8_t)p->hyleft;
    c->right = (uint8_t)p->hyright;
    c->points = (uint32_t)points;
    return points;
}

// The length of the escape at s (a backslash and what follows, at most n bytes), and
// whether it leaves a run of letters whole: font changes and sizes do, every other escape
// ends the run.
int Escapelen(const char *s, int n, int *transparent)
{
    *transparent = 0;
    int len = 2;
    char c = n > 1 ? s[1] : 0;
    if (c == 'f') {
        len = n > 2 && s[2] == '(' ? 5 : 3;
        *transparent = 1;
    } else if (c == 's') {
        int k = 2;
        if (k < n && (s[k] == '+' || s[k] == '-')) k++;
        if (k + 1 < n && s[k] >= '1' && s[k] <= '3' && s[k + 1] >= '0' && s[k + 1] <= '9') k++;
        if (k < n && s[k] >= '0' && s[k] <= '9') k++;
        len = k;
        *transparent = 1;
    } else if (c == '(') {
        len = 4;
    } else if (c == '*' || c == 'n') {
        len = n > 2 && s[2] == '(' ? 5 : 3;
    } else if (c == 'k' || c == '$') {
        len = 3;
    }
    return len < n ? len : n;
}

enum { CUTMAX = 1024 }; // soft hyphens written into one line

// Eight bytes of a text, from s[0] up to s[n - 1] (n at most 8), zeros after them; a short
// piece is read as the eight bytes that end with it when the text has them (from text on).
[[gnu::always_inline]] inline uint64_t Load8(const char *text, const char *s, int n)
{
    uint64_t x = 0;
    if (n >= 8) {
        memcpy(&x, s, 8);
    } else if (s + n - 8 >= text) {
        memcpy(&x, s + n - 8, 8);
        x = n == 0 ? 0 : x >> 8 * (8 - n);
    } else {
        for (int b = 0; b < n; b++)
            x |= (uint64_t)(uint8_t)s[b] << 8 * b;
    }
    return x;
}

// The places in the text s before which the run of letters s[start, end) takes a soft hyphen, added
// to cut; plain: the run holds no escape.
void Cutrun(Prep *p, const char *s, int start, int end, int plain, int *cut, int *ncut)
{
    uint64_t points;
    plain = plain && end - start <= 24;
    int at[HYRUNMAX];
    int len = 0;
    if (plain) {
        // The common run: letters only, short enough for the cache, taken eight at a time
        // in lowercase, zeros after them.
        uint64_t w[3] = {0, 0, 0};
        len = end - start;
        for (int k = 0; 8 * k < len; k++) {
            int m = len - 8 * k < 8 ? len - 8 * k : 8;
            uint64_t lower = m == 8 ? 0x2020202020202020u : 0x2020202020202020u >> 8 * (8 - m);
            w[k] = Load8(s, s + start + 8 * k, m) | lower;
        }
        points = Cachedpoints(p, w, len);
    } else {
        char letters[HYRUNMAX];
        for (int i = start; i < end;) {
            if (!Isletter(s[i])) {
                int transparent;
                i += Escapelen(s + i, end - i, &transparent);
                continue;
            }
            if (len == HYRUNMAX) return; // too long to be hyphenated
            at[len] = i;
            letters[len++] = (char)(s[i++] | 0x20);
        }
        points = Breakpoints(p, letters, len, p->hyleft, p->hyright);
    }
    for (; points != 0 && *ncut < CUTMAX; points &= points - 1) {
        int k = __builtin_ctzll(points);
        cut[(*ncut)++] = plain ? start + k : at[k];
    }
}

// The letters among the next 64 (at most) bytes of s, a bit each, found eight at a time.
uint64_t Lettermask(const char *text, const char *s, int n)
{
    uint64_t mask = 0;
    for (int k = 0; k < n; k += 8) {
        uint64_t x = Load8(text, s + k, n - k < 8 ? n - k : 8);
        // A byte is a letter when, made lowercase and without its top bit, it lies from a
        // to z and its top bit was clear.
        uint64_t low = (x | 0x2020202020202020u) & 0x7F7F7F7F7F7F7F7Fu;
        uint64_t from_a = low + 0x1F1F1F1F1F1F1F1Fu;
        uint64_t past_z = low + 0x0505050505050505u;
        uint64_t letters = from_a & ~past_z & ~x & 0x8080808080808080u;
        mask |= ((letters >> 7) * 0x0102040810204080u >> 56) << k;
    }
    return mask;
}

// The points of a run of letters that has ended; plain: it holds no escape.
void Endrun(Prep *p, const char *s, int start, int end, int plain, int *cut, int *ncut)
{
    if (end - start >= p->hyleft + p->hyright) Cutrun(p, s, start, end, plain, cut, ncut);
}

// The runs of letters of s[from, to), which holds no escape, and their break points, 64 bytes
// at a time; runs too short to be broken are passed over by their bits. *start is the first
// letter of a run that is still open: one that goes on from before from, or on past to; -1
// for none. *joined: the open run goes on past an escape.
void Plainruns(Prep *p, const char *s, int from, int to, int *start, int *joined, int *cut,
               int *ncut)
{
    int shortest = p->hyleft + p->hyright;
    for (int pos = from; pos < to; pos += 64) {
        int n = to - pos < 64 ? to - pos : 64;
        uint64_t letters = Lettermask(s, s + pos, n);
        int k = 0;
        if (*start >= 0) {
            // The open run ends at the first byte that is no letter.
            uint64_t others = ~letters;
            int end = others == 0 ? 64 : __builtin_ctzll(others);
            if (end >= n) continue;
            Endrun(p, s, *start, pos + end, !*joined, cut, ncut);
            *start = -1;
            *joined = 0;
            k = end;
        }
        // The run that reaches the end of these bytes starts after their last byte that is no
        // letter; it stays open.
        int trail = n;
        if (letters >> (n - 1) & 1) {
            uint64_t others = n == 64 ? ~letters : ~letters & (((uint64_t)1 << n) - 1);
            trail = others == 0 ? 0 : 64 - __builtin_clzll(others);
        }
        // The bits where at least the shortest run that is broken begins.
        uint64_t longrun = letters;
        for (int r = 1; r < shortest; r++)
            longrun &= letters >> r;
        while (k < trail) {
            uint64_t from_k = k < 64 ? longrun >> k << k : 0;
            if (from_k == 0) break;
            int first = __builtin_ctzll(from_k);
            if (first >= trail) break;
            int end = first + __builtin_ctzll(~letters >> first);
            Endrun(p, s, pos + first, pos + end, 1, cut, ncut);
            k = end;
        }
        if (trail < n && trail >= k) {
            *start = pos + trail;
            *joined = 0;
        }
    }
}

// Whether the word at s (up to the next blank or tab) holds a soft hyphen of its own.
int Ownhyphen(const char *s, int len)
{
    for (int i = 0; i < len && s[i] != ' ' && s[i] != '\t'; i++)
        if (s[i] == '\\' && i + 1 < len && s[++i] == '%') return 1;
    return 0;
}

} // namespace

int Hyphenate(Prep *p, const char *s, int len, char *out, int max)
{
    if (!p->hy.on || p->hyleft == 0) return 0;
    int cut[CUTMAX];
    int ncut = 0;
    if (memchr(s, '%', len) == nullptr) {
        // The text between escapes is scanned eight bytes at a time; a font change or a size
        // between two letters leaves their run whole.
        int start = -1, joined = 0;
        for (int i = 0; i < len;) {
            const char *b = (const char *)memchr(s + i, '\\', len - i);
            int to = b != nullptr ? (int)(b - s) : len;
            Plainruns(p, s, i, to, &start, &joined, cut, &ncut);
            if (to == len) break;
            int transparent;
            int k = Escapelen(s + to, len - to, &transparent);
            if (start >= 0 && transparent && to + k < len && Isletter(s[to + k])) {
                joined = 1;
            } else if (start >= 0) {
                Endrun(p, s, start, to, !joined, cut, &ncut);
                start = -1;
                joined = 0;
            }
            i = to + k;
        }
        if (start >= 0) Endrun(p, s, start, len, !joined, cut, &ncut);
    } else {
        // A word with a soft hyphen of its own is the page's to break: the text is read a
        // byte at a time, word by word.
        int own = Ownhyphen(s, len);
        for (int i = 0; i < len;) {
            char c = s[i];
            if (Isletter(c)) {
                int start = i;
                for (;;) {
                    while (i < len && Isletter(s[i]))
                        i++;
                    int transparent = 0;
                    int k = i < len && s[i] == '\\' ? Escapelen(s + i, len - i, &transparent) : 0;
                    if (!transparent || i + k >= len || !Isletter(s[i + k])) break;
                    i += k;
                }
                if (!own)
                    Endrun(p, s, start, i, memchr(s + start, '\\', i - start) == nullptr, cut,
                           &ncut);
                continue;
            }
            if (c == '\\') {
                int transparent;
                i += Escapelen(s + i, len - i, &transparent);
                continue;
            }
            i++;
            if (c == ' ' || c == '\t') own = Ownhyphen(s + i, len - i);
        }
    }
    if (ncut == 0 || len + 2 * ncut > max) return 0;
    int n = 0, from = 0;
    for (int k = 0; k < ncut; k++) {
        memcpy(out + n, s + from, cut[k] - from);
        n += cut[k] - from;
        out[n++] = '\\';
        out[n++] = '%';
        from = cut[k];
    }
    memcpy(out + n, s + from, len - from);
    return n + len - from;
}
