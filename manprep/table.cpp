// Tables: the lines between .TS and .TE laid out in columns, as a terminal shows them, and
// written as no-fill lines that keep the fonts of the entries.
#include "manprep/manprep.h"

#include <cstring>

namespace
{

enum {
    LINELEN = 78, // the columns of the page's line
    INDENT = 7,   // the indent of the text a table stands in
    ROOM = LINELEN - INDENT,
    GAP = 3,       // blanks between two columns
    ROWLINES = 64, // lines of one row
    OUTMAX = 4096, // bytes of one written line
};

int Isblank(char c)
{
    return c == ' ' || c == '\t';
}

int Iskey(char c)
{
    return strchr("lrcnsa^_=LRCNSA-", c) != nullptr && c != 0;
}

// The columns a translated text takes.
int Width(Prep *p, const char *s, int len)
{
    int w = 0;
    for (int i = 0; i < len;) {
        if (s[i] != '\\') {
            if ((unsigned char)s[i] < 0x80 || (unsigned char)s[i] >= 0xC0) w++;
            i++;
            continue;
        }
        int e = Escapelen(s, len, i);
        char c = i + 1 < len ? s[i + 1] : 0;
        if (c == '*') {
            char key[2];
            int at = i + 2;
            if (at < len && s[at] == '(')
                Shortname(s + at + 1, len - at - 1 < 2 ? len - at - 1 : 2, key);
            else
                Shortname(s + at, len - at < 1 ? 0 : 1, key);
            int vlen = 1;
            if (Findstr(p, key, &vlen) == nullptr) vlen = 1;
            w += vlen;
        } else if (c == '(') {
            w += i + 3 < len && s[i + 2] == 'e' && s[i + 3] == 'm' ? 2 : 1;
        } else if (strchr("f&c|^dun$s\"", c) == nullptr) {
            w++;
        }
        i += e;
    }
    return w;
}

// The font of a text after it, from the font it starts in.
char Fontafter(const char *s, int len, char font, char colfont)
{
    for (int i = 0; i < len; i++) {
        if (s[i] != '\\') continue;
        if (i + 2 < len && s[i + 1] == 'f') font = s[i + 2] == 'P' ? colfont : s[i + 2];
        i += Escapelen(s, len, i) - 1;
    }
    return font;
}

// --- reading ---

void Options(Table *t, const char *s, int len)
{
    for (int i = 0; i < len;) {
        while (i < len && (Isblank(s[i]) || s[i] == ',' || s[i] == ';'))
            i++;
        int w = i;
        while (i < len && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z')))
            i++;
        int n = i - w;
        const char *o = s + w;
        char arg = 0;
        int j = i;
        while (j < len && Isblank(s[j]))
            j++;
        if (n > 0 && j < len && s[j] == '(') i = j;
        if (i < len && s[i] == '(') {
            if (i + 1 < len) arg = s[i + 1];
            while (i < len && s[i] != ')')
                i++;
        }
        if (i < len && n == 0) i++;
        if ((n == 3 && memcmp(o, "tab", 3) == 0) && arg != 0) t->tab = arg;
        if ((n == 3 && memcmp(o, "box", 3) == 0) || (n == 5 && memcmp(o, "frame", 5) == 0) ||
            (n == 9 && memcmp(o, "doublebox", 9) == 0) ||
            (n == 11 && memcmp(o, "doubleframe", 11) == 0))
            t->box = t->box == 2 ? 2 : 1;
        if (n == 6 && memcmp(o, "allbox", 6) == 0) t->box = 2;
        if (n == 6 && (memcmp(o, "center", 6) == 0 || memcmp(o, "centre", 6) == 0)) t->centre = 1;
        if (n == 6 && memcmp(o, "expand", 6) == 0) t->expand = 1;
    }
}

// A format line: rows of column letters and their modifiers, separated by commas.
void Formats(Prep *p, Table *t, const char *s, int len)
{
    int row = -1, bars = 0, first = t->nformrows;
    for (int i = 0; i < len; i++) {
        char c = s[i];
        if (c == '|' && (row < 0 || row == first)) bars++;
        if (c == ',' || row < 0) {
            if (t->nformrows >= TFORMMAX) return;
            row = t->nformrows++;
            t->nforms[row] = 0;
            if (c == ',') continue;
        }
        if (Iskey(c)) {
            if (t->nforms[row] >= TCOLMAX) continue;
            Tcolumn *col = &t->forms[row][t->nforms[row]++];
            char k = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
            col->key = k == 'a' ? 'l' : k == '-' ? '_' : k;
            col->font = 'R';
            col->x = 0;
            col->gap = -1;
            col->minw = 0;
            continue;
        }
        if (t->nforms[row] == 0) continue;
        Tcolumn *col = &t->forms[row][t->nforms[row] - 1];
        if (c == 'b' || c == 'B') col->font = 'B';
        if (c == 'i' || c == 'I') col->font = 'I';
        if (c == 'x' || c == 'X') col->x = 1;
        if (c == 'f' || c == 'F') {
            while (i + 1 < len && Isblank(s[i + 1]))
                i++;
            int n = 0;
            while (i + 1 + n < len && !Isblank(s[i + 1 + n]) && s[i + 1 + n] != ',' &&
                   s[i + 1 + n] != '.' && (n == 0 || !Iskey(s[i + 1 + n])))
                n++;
            col->font = (char)Fontletter(s + i + 1, n);
            if (col->font == 'P') col->font = 'R';
            i += n;
        }
        if (c >= '0' && c <= '9') {
            int g = 0;
            for (; i < len && s[i] >= '0' && s[i] <= '9'; i++)
                g = g * 10 + (s[i] - '0');
            i--;
            col->gap = (int8_t)(g < 20 ? g : 20);
        }
        if ((c == 'p' || c == 'P' || c == 'v' || c == 'V')) {
            while (i + 1 < len &&
                   (s[i + 1] == '+' || s[i + 1] == '-' || (s[i + 1] >= '0' && s[i + 1] <= '9')))
                i++;
        }
        if (c == 'w' || c == 'W') {
            // A minimum width: in ens when no unit is given.
            int start = i + 1, end;
            if (i + 1 < len && s[i + 1] == '(') {
                start = i + 2;
                end = start;
                int depth = 0;
                while (end < len && (s[end] != ')' || depth > 0)) {
                    if (s[end] == '(') depth++;
                    if (s[end] == ')') depth--;
                    end++;
                }
                i = end;
            } else {
                end = start;
                while (end < len && ((s[end] >= '0' && s[end] <= '9') || s[end] == '.'))
                    end++;
                i = end - 1;
            }
            long v = 0;
            // A register's value followed by a unit reads as the number it makes.
            int ok = end > start && Evalnumber(p, s + start, end - start, 24, &v);
            if (!ok && end - start > 1 && (s[end - 1] == 'n' || s[end - 1] == 'm') &&
                Evalnumber(p, s + start, end - start - 1, 1, &v))
                v *= 24;
            if (ok || v > 0) col->minw = (int16_t)(v / 24 < (long)ROOM ? v / 24 : (long)ROOM);
        }
    }
    for (int r = 0; r < t->nformrows; r++)
        if (t->nforms[r] > t->ncols) t->ncols = t->nforms[r];
    if (first == 0 && t->nformrows > 0 && bars > t->nforms[0]) t->vlines = 1;
}

// Keeps a translated text for a cell; 0 when the table's store is full.
int Keep(Prep *p, Table *t, const char *s, int len, int32_t *at, int16_t *n)
{
    int m = 0;
    if (t->used + len * 4 + 64 > TTEXTMAX) return 0;
    Translate(p, s, len, TOPLEVEL, t->text + t->used, &m, len * 4 + 64);
    *at = t->used;
    *n = (int16_t)m;
    t->used += m;
    return 1;
}

// Appends a line of a text block to the cell being written, a blank or a break between.
void Blockline(Prep *p, Table *t, const char *s, int len)
{
    Trow *r = &t->rows[t->nrows - 1];
    int c = r->ncells - 1;
    char tmp[LINEMAX < 1024 ? LINEMAX : 1024];
    int n = 0;
    if (len > 0 && (s[0] == '.' || s[0] == '\'')) {
        // A request in a text block: the font macros as fonts, breaks as breaks.
        int i = 1;
        while (i < len && Isblank(s[i]))
            i++;
        int nm = 0;
        while (i + nm < len && !Isblank(s[i + nm]))
            nm++;
        const char *name = s + i;
        const char *args = s + i + nm;
        int alen = len - i - nm;
        if ((nm == 2 && (memcmp(name, "br", 2) == 0 || memcmp(name, "sp", 2) == 0)) ||
            (nm == 1 && name[0] == 'P') || (nm == 2 && memcmp(name, "PP", 2) == 0)) {
            tmp[n++] = '\n';
        } else if ((nm == 1 && (name[0] == 'B' || name[0] == 'I')) ||
                   (nm == 2 && strchr("BIR", name[0]) && strchr("BIR", name[1]) &&
                    name[0] != name[1])) {
            int k = 0;
            for (int a = 0; a < alen && n < (int)sizeof tmp - 8;) {
                while (a < alen && Isblank(args[a]))
                    a++;
                if (a >= alen) break;
                char f = nm == 1 ? name[0] : name[k % 2];
                if (nm == 1 && k > 0) tmp[n++] = ' ';
                tmp[n++] = '\\';
                tmp[n++] = 'f';
                tmp[n++] = f;
                int quote = args[a] == '"';
                a += quote;
                while (a < alen && n < (int)sizeof tmp - 8 &&
                       (quote ? args[a] != '"' : !Isblank(args[a])))
                    tmp[n++] = args[a++];
                a += quote && a < alen;
                k++;
            }
            memcpy(tmp + n, "\\fR", 3);
            n += 3;
        } else {
            return;
        }
    } else {
        n = len < (int)sizeof tmp ? len : (int)sizeof tmp;
        memcpy(tmp, s, n);
    }
    int32_t at;
    int16_t m;
    int had = r->len[c];
    if (!Keep(p, t, tmp, n, &at, &m)) return;
    if (had == 0) {
        r->cell[c] = at;
        r->len[c] = m;
        return;
    }
    // The cell's text is the last one kept: the new piece joins it.
    if (r->cell[c] + had != at) return;
    const char *prev = t->text + r->cell[c];
    int seps = prev[had - 1] == '\n' || (m > 0 && t->text[at] == '\n') ? 0 : 1;
    // A line that ends a sentence is followed by two blanks, as in filled text.
    int e = had;
    while (e > 0 && strchr(")]\"'*", prev[e - 1]) != nullptr)
        e--;
    if (seps && e > 0 && strchr(".!?", prev[e - 1]) != nullptr) seps = 2;
    if (t->used + seps > TTEXTMAX || had + m + seps > 32000) return;
    memmove(t->text + at + seps, t->text + at, m);
    memset(t->text + at, ' ', seps);
    r->len[c] = (int16_t)(had + m + seps);
    t->used = r->cell[c] + r->len[c];
}

// Splits a data line into the cells of a new row; a cell T{ opens a text block.
void Dataline(Prep *p, Table *t, const char *s, int len)
{
    int i = 0;
    Trow *r = nullptr;
    if (t->state == 4) {
        // The rest of a row after its text block's T}.
        r = &t->rows[t->nrows - 1];
        i = 2;
        t->state = 3;
        if (i < len && s[i] == t->tab)
            i++;
        else if (i >= len)
            return;
    } else {
        if (t->nrows >= TROWMAX) return;
        r = &t->rows[t->nrows++];
        memset(r, 0, sizeof *r);
        r->format = (int8_t)(t->formrow < t->nformrows - 1 ? t->formrow : t->nformrows - 1);
        if (t->formrow < t->nformrows - 1) t->formrow++;
        if (len == 1 && (s[0] == '_' || s[0] == '=')) {
            r->rule = s[0] == '_' ? 1 : 2;
            return;
        }
    }
    while (i <= len) {
        int e = i;
        while (e < len && s[e] != t->tab)
            e++;
        if (r->ncells < TCOLMAX) {
            int c = r->ncells++;
            if (e - i == 2 && s[i] == 'T' && s[i + 1] == '{' && e == len) {
                r->block |= 1u << c;
                r->len[c] = 0;
                t->state = 4;
                return;
            }
            if (e - i == 3 && s[i] == 'T' && s[i + 1] == '{') {
                r->block |= 1u << c;
                r->len[c] = 0;
                t->state = 4;
                Blockline(p, t, s + i + 3, e - i - 3);
                return;
            }
            if (!Keep(p, t, s + i, e - i, &r->cell[c], &r->len[c])) r->len[c] = 0;
        }
        i = e + 1;
    }
}

// --- layout ---

struct Layout {
    int w[TCOLMAX];
    int gap[TCOLMAX]; // blanks after the column
    int num[TCOLMAX]; // numeric columns: the widest part before the alignment point
    int ncols;
};

// Where a numeric entry aligns: the columns before its last dot next to a digit, or after
// its last digit.
int Alignpoint(Prep *p, const char *s, int len)
{
    int dot = -1, digit = -1;
    for (int i = 0; i < len; i++) {
        if (s[i] == '\\') {
            i += Escapelen(s, len, i) - 1;
            continue;
        }
        if (s[i] >= '0' && s[i] <= '9') digit = i + 1;
        if (s[i] == '.' && ((i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') ||
                            (i + 1 < len && s[i + 1] >= '0' && s[i + 1] <= '9')))
            dot = i;
    }
    int at = dot >= 0 ? dot : digit;
    return at < 0 ? -1 : Width(p, s, at);
}

// The columns of the columns c to c + span - 1 and the gaps between them.
int Spanwidth(const Layout *l, int c, int span)
{
    int w = 0;
    for (int j = c; j < c + span && j < l->ncols; j++)
        w += l->w[j] + (j > c ? l->gap[j - 1] : 0);
    return w;
}

const Tcolumn *Col(const Table *t, const Trow *r, int c)
{
    static const Tcolumn plain = {'l', 'R', 0, -1, 0};
    if (c < t->nforms[(int)r->format]) return &t->forms[(int)r->format][c];
    return &plain;
}

// The columns a cell spans: itself and the s entries after it.
int Span(const Table *t, const Trow *r, int c)
{
    int n = 1;
    while (c + n < t->ncols && Col(t, r, c + n)->key == 's')
        n++;
    return n;
}

// The lines a text block is filled into, at most width columns, each as start and length
// in s and whether it is to be adjusted; a break in the block ends a line. Returns the
// count.
int Fill(Prep *p, const char *s, int len, int width, int *start, int *n, int8_t *adjust, int max)
{
    int count = 0, i = 0;
    while (i < len && count < max) {
        while (i < len && s[i] == ' ')
            i++;
        if (i >= len) break;
        int ls = i, le = i, w = 0;
        while (i < len && s[i] != '\n') {
            int ws = i;
            while (i < len && s[i] != ' ' && s[i] != '\n')
                i++;
            int ww = Width(p, s + ws, i - ws);
            // The blanks between two words count as they stand: two after a sentence.
            int gap = le > ls ? ws - le : 0;
            if (le > ls && w + gap + ww > width) {
                i = ws;
                break;
            }
            w += gap + ww;
            le = i;
            while (i < len && s[i] == ' ')
                i++;
        }
        // A line that the width ended is adjusted to it, as filled text is.
        adjust[count] = i < len && s[i] != '\n';
        if (i < len && s[i] == '\n') i++;
        start[count] = ls;
        n[count] = le - ls;
        count++;
    }
    return count;
}

// The width of a text block when nothing wider holds its column: its longest line, at most
// the share of the line the richer formatters give it.
int Blockwidth(Prep *p, const Table *t, const char *s, int len, int span)
{
    // The share of the line, rounded to the nearest column (a half down).
    int most = (2 * LINELEN * span + t->ncols) / (2 * (t->ncols + 1));
    int w = 0, line = 0;
    for (int i = 0; i <= len; i++) {
        if (i == len || s[i] == '\n') {
            if (line > w) w = line;
            line = 0;
            continue;
        }
        int ws = i;
        while (i < len && s[i] != ' ' && s[i] != '\n')
            i++;
        line += (line > 0 ? 1 : 0) + Width(p, s + ws, i - ws);
        if (i == len || s[i] == '\n') i--;
    }
    return w < most ? w : most;
}

void Widths(Prep *p, const Table *t, Layout *l)
{
    l->ncols = t->ncols;
    int frac[TCOLMAX] = {0};
    for (int c = 0; c < t->ncols; c++) {
        l->w[c] = l->num[c] = 0;
        // The widest separation a format gives, and a minimum width.
        l->gap[c] = -1;
        for (int f = 0; f < t->nformrows; f++) {
            if (c >= t->nforms[f]) continue;
            const Tcolumn *col = &t->forms[f][c];
            if (col->gap > l->gap[c]) l->gap[c] = col->gap;
            if (col->minw > l->w[c]) l->w[c] = col->minw;
        }
        if (l->gap[c] < 0 || t->box == 2 || t->vlines) l->gap[c] = GAP;
    }
    // Entries of one column, then the spanning ones, which widen the last column they span.
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < t->nrows; k++) {
            const Trow *r = &t->rows[k];
            if (r->rule) continue;
            for (int c = 0; c < r->ncells && c < t->ncols; c++) {
                const Tcolumn *col = Col(t, r, c);
                if (col->key == 's' || col->key == '^') continue;
                int span = Span(t, r, c);
                if ((span > 1) != (pass == 1)) continue;
                const char *s = t->text + r->cell[c];
                int n = r->len[c];
                int w;
                if (r->block >> c & 1) {
                    w = Blockwidth(p, t, s, n, span);
                } else if (n == 2 && s[0] == '\\' && (s[1] == '_' || s[1] == '^')) {
                    w = 0;
                } else if ((n == 1 && (s[0] == '_' || s[0] == '=')) ||
                           (n == 3 && s[0] == '\\' && s[1] == 'R')) {
                    w = 0;
                } else {
                    w = Width(p, s, n);
                    if (col->key == 'n' && span == 1) {
                        int a = Alignpoint(p, s, n);
                        if (a >= 0) {
                            if (a > l->num[c]) l->num[c] = a;
                            if (w - a > frac[c]) frac[c] = w - a;
                            w = l->num[c] + frac[c];
                        }
                    }
                }
                if (span == 1) {
                    if (w > l->w[c]) l->w[c] = w;
                    continue;
                }
                int have = Spanwidth(l, c, span);
                if (w > have) l->w[c + span - 1] += w - have;
            }
        }
        for (int c = 0; c < t->ncols && pass == 0; c++)
            if (l->num[c] + frac[c] > l->w[c]) l->w[c] = l->num[c] + frac[c];
    }
    // Expanded columns take the room left over.
    int total = Spanwidth(l, 0, t->ncols) + (t->box || t->vlines ? 3 : 0);
    int nx = 0;
    for (int c = 0; c < t->ncols; c++) {
        for (int f = 0; f < t->nformrows; f++)
            if (c < t->nforms[f] && t->forms[f][c].x) {
                nx++;
                break;
            }
    }
    if (total >= ROOM || (nx == 0 && !t->expand)) return;
    int left = ROOM - total;
    int share = nx > 0 ? nx : t->ncols;
    for (int c = 0, given = 0; c < t->ncols; c++) {
        int x = t->expand && nx == 0;
        for (int f = 0; f < t->nformrows && !x; f++)
            x = c < t->nforms[f] && t->forms[f][c].x;
        if (!x) continue;
        int add = left / share + (given < left % share ? 1 : 0);
        given++;
        l->w[c] += add;
    }
}

struct Line {
    char s[OUTMAX];
    int n;
};

void Put(Line *o, const char *s, int len)
{
    if (o->n + len > OUTMAX) len = OUTMAX - o->n;
    memcpy(o->s + o->n, s, len);
    o->n += len;
}

void Blanks(Line *o, int k)
{
    for (; k > 0 && o->n < OUTMAX; k--)
        o->s[o->n++] = ' ';
}

void Writeline(Prep *p, Line *o, int lead)
{
    while (o->n > 0 && o->s[o->n - 1] == ' ')
        o->n--;
    // An entry too long for the formatter's word is split as a text line's word is.
    char fit[OUTMAX];
    int n = Fitwords(p, o->s, o->n, 'R', fit, OUTMAX);
    if (n > 0) {
        memcpy(o->s, fit, n);
        o->n = n;
    }
    if (o->n > 0 && (o->s[0] == '.' || o->s[0] == '\'')) fwrite("\\&", 1, 2, p->out);
    if (o->n > 0 && o->s[0] == ' ' && lead) fwrite("\\&", 1, 2, p->out);
    fwrite(o->s, 1, o->n, p->out);
    putc('\n', p->out);
}

// Writes a line of a text block with extra blanks spread over its gaps, the right-hand
// gaps getting one more.
void Putadjusted(Line *o, const char *s, int n, int extra)
{
    int gaps = 0;
    for (int i = 1; i < n; i++)
        gaps += s[i] == ' ' && s[i - 1] != ' ';
    if (gaps == 0) {
        Put(o, s, n);
        return;
    }
    int g = 0;
    for (int i = 0; i < n; i++) {
        Put(o, s + i, 1);
        if (s[i] == ' ' && i + 1 < n && s[i + 1] != ' ') {
            Blanks(o, extra / gaps + (g >= gaps - extra % gaps ? 1 : 0));
            g++;
        }
    }
}

// A rule across the table: dashes, with a + where a box line meets it.
void Rule(Prep *p, const Table *t, const Layout *l, int centre)
{
    Line o;
    o.n = 0;
    Blanks(&o, centre);
    int inner = Spanwidth(l, 0, l->ncols);
    int frame = t->box || t->vlines;
    if (frame) Put(&o, "+", 1);
    if (t->box == 2 || t->vlines) {
        for (int c = 0; c < l->ncols; c++) {
            int d = l->w[c] + (c > 0 ? 2 : 1);
            for (int k = 0; k < d; k++)
                Put(&o, "-", 1);
            Put(&o, "+", 1);
        }
    } else {
        for (int k = 0; k < inner + 1; k++)
            Put(&o, "-", 1);
        if (frame) Put(&o, "+", 1);
    }
    Writeline(p, &o, 1);
}

// Writes one row: a line for each line of its tallest text block.
void Row(Prep *p, const Table *t, const Layout *l, const Trow *r, int centre)
{
    int bstart[TCOLMAX][ROWLINES], blen[TCOLMAX][ROWLINES], nlines[TCOLMAX];
    int8_t badjust[TCOLMAX][ROWLINES];
    char bfont[TCOLMAX][ROWLINES];
    int height = 1;
    for (int c = 0; c < r->ncells && c < l->ncols; c++) {
        nlines[c] = 1;
        if (!(r->block >> c & 1)) continue;
        int w = Spanwidth(l, c, Span(t, r, c));
        const char *s = t->text + r->cell[c];
        nlines[c] = Fill(p, s, r->len[c], w > 0 ? w : 1, bstart[c], blen[c], badjust[c], ROWLINES);
        char f = Col(t, r, c)->font;
        for (int k = 0; k < nlines[c]; k++) {
            bfont[c][k] = f;
            f = Fontafter(s + bstart[c][k], blen[c][k], f, Col(t, r, c)->font);
        }
        if (nlines[c] > height) height = nlines[c];
    }
    for (int k = 0; k < height; k++) {
        Line o;
        o.n = 0;
        Blanks(&o, centre);
        if (t->box || t->vlines) Put(&o, "|", 1);
        for (int c = 0; c < l->ncols;) {
            const Tcolumn *col = Col(t, r, c);
            int span = c < r->ncells ? Span(t, r, c) : 1;
            int w = Spanwidth(l, c, span);
            const char *s = "";
            int n = 0, adjust = 0;
            char font = col->font;
            if (c < r->ncells && col->key != '^' && col->key != 's') {
                if (r->block >> c & 1) {
                    if (k < nlines[c]) {
                        s = t->text + r->cell[c] + bstart[c][k];
                        n = blen[c][k];
                        font = bfont[c][k];
                        adjust = badjust[c][k];
                    }
                } else if (k == 0) {
                    s = t->text + r->cell[c];
                    n = r->len[c];
                }
            }
            int before = 0, width = 0;
            int rule =
                (n == 1 && (s[0] == '_' || s[0] == '=')) || (n == 2 && s[0] == '\\' && s[1] == '_');
            char rep = n == 3 && s[0] == '\\' && s[1] == 'R' ? s[2] : 0;
            if (n == 2 && s[0] == '\\' && s[1] == '^') n = 0;
            if (rule || rep) {
                for (int m = 0; m < w; m++)
                    Put(&o, rule ? "-" : &rep, 1);
                width = w;
            } else if (n > 0) {
                width = Width(p, s, n);
                char key = col->key;
                if (key == 'n') {
                    int a = Alignpoint(p, s, n);
                    before = a >= 0 ? l->num[c] - a : (w - width) / 2;
                } else if (key == 'r') {
                    before = w - width;
                } else if (key == 'c') {
                    before = (w - width) / 2;
                }
                if (before < 0) before = 0;
                if (before + width > w) before = w - width > 0 ? w - width : 0;
                Blanks(&o, before);
                if (font != 'R') {
                    char f[3] = {'\\', 'f', font};
                    Put(&o, f, 3);
                }
                if (adjust && w > width && !t->ragged) {
                    Putadjusted(&o, s, n, w - width);
                    width = w;
                } else {
                    Put(&o, s, n);
                }
                if (font != 'R' || Fontafter(s, n, font, col->font) != 'R') Put(&o, "\\fR", 3);
            }
            if (before + width < w) Blanks(&o, w - before - width);
            c += span;
            if (c < l->ncols && (t->box == 2 || t->vlines)) Put(&o, " | ", 3);
            if (c < l->ncols && t->box != 2 && !t->vlines) Blanks(&o, l->gap[c - 1]);
        }
        if (t->box || t->vlines) Put(&o, " |", 2);
        Writeline(p, &o, centre > 0);
    }
}

// Lays out and writes the rows held, and forgets them; the formats stay for the rows after.
void Flush(Prep *p)
{
    Table *t = &p->table;
    if (t->nrows == 0 || t->ncols == 0) {
        t->nrows = t->used = 0;
        return;
    }
    Layout l;
    Widths(p, t, &l);
    int width = Spanwidth(&l, 0, l.ncols) + (t->box || t->vlines ? 3 : 0);
    int centre = t->centre && width < ROOM ? (ROOM - width) / 2 : 0;
    // The richer formatters leave a blank line above a box.
    if (t->box && !t->flushed) fwrite(".sp\n", 1, 4, p->out);
    t->flushed = 1;
    if (p->fill) fwrite(".nf\n", 1, 4, p->out);
    if (t->box) Rule(p, t, &l, centre);
    for (int k = 0; k < t->nrows; k++) {
        const Trow *r = &t->rows[k];
        if (r->rule) {
            if (!(t->box == 2 && k > 0 && t->rows[k - 1].rule)) Rule(p, t, &l, centre);
            continue;
        }
        Row(p, t, &l, r, centre);
        if (t->box == 2 && k + 1 < t->nrows && !t->rows[k + 1].rule) Rule(p, t, &l, centre);
    }
    if (t->box) Rule(p, t, &l, centre);
    if (p->fill) fwrite(".fi\n", 1, 4, p->out);
    t->nrows = t->used = 0;
}

// Whether a line is the request name (after the control character and blanks).
int Isrequest(const char *s, int len, const char *name)
{
    if (len < 2 || s[0] != '.') return 0;
    int i = 1;
    while (i < len && Isblank(s[i]))
        i++;
    int n = (int)strlen(name);
    return len - i >= n && memcmp(s + i, name, n) == 0 && (len - i == n || Isblank(s[i + n]));
}

} // namespace

void Tablestart(Prep *p)
{
    Table *t = &p->table;
    t->state = 1;
    t->tab = '\t';
    t->box = t->centre = t->expand = t->vlines = 0;
    t->nformrows = t->ncols = t->formrow = 0;
    t->nrows = t->used = 0;
    t->flushed = 0;
}

void Tableline(Prep *p, const char *s, int len)
{
    Table *t = &p->table;
    // .TE ends the table, also inside a text block that was never closed.
    if (Isrequest(s, len, "TE")) {
        Flush(p);
        t->state = 0;
        return;
    }
    if (t->state == 4) {
        if (len >= 2 && s[0] == 'T' && s[1] == '}') {
            Dataline(p, t, s, len);
        } else {
            Blockline(p, t, s, len);
        }
        return;
    }
    while (len > 0 && Isblank(s[len - 1]) && t->state <= 2)
        len--;
    if (t->state == 1 && len > 0 && s[len - 1] == ';') {
        Options(t, s, len);
        t->state = 2;
        return;
    }
    if (t->state <= 2) {
        int last = len > 0 && s[len - 1] == '.';
        Formats(p, t, s, last ? len - 1 : len);
        if (last) t->state = 3;
        return;
    }
    if (Isrequest(s, len, "T&")) {
        // New formats for the rows that follow, in the same columns.
        t->formrow = t->nformrows;
        t->state = 2;
        return;
    }
    if (len > 0 && s[0] == '.' && (len == 1 || !(s[1] >= '0' && s[1] <= '9'))) return;
    if (t->nrows >= TROWMAX || t->used + len * 4 + 64 > TTEXTMAX) Flush(p);
    Dataline(p, t, s, len);
}

void Tableend(Prep *p)
{
    if (p->table.state == 0) return;
    Warn(p, "table not ended by", ".TE", 3);
    Flush(p);
    p->table.state = 0;
}
