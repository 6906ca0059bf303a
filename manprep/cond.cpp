// Conditions: what a terminal formatter knows of the conditions of .if and .ie, and numeric
// expressions over the registers the document sets.
#include "manprep/manprep.h"

#include <cstring>

namespace
{

// The state of one expression being read.
struct Expr {
    Prep *p;
    const char *s;
    int len, i;
    int ctx;
    int args; // it reads a macro argument or the argument count: only a call can decide
    int bad;  // it is not an expression
};

int Isblank(char c)
{
    return c == ' ' || c == '\t';
}

// The backslashes that start an escape at e->i, or 0.
int Intro(Expr *e)
{
    int r = 0;
    while (e->i + r < e->len && e->s[e->i + r] == '\\')
        r++;
    return r > 0 && Isescape(r, e->ctx) ? r : 0;
}

double Unit(char c, int *known)
{
    *known = 1;
    switch (c) {
    case 'i': return 240;
    case 'c': return 240 / 2.54;
    case 'p': return 240.0 / 72;
    case 'P': return 40;
    case 'm':
    case 'n': return 24;
    case 'M': return 0.24;
    case 'v': return 40;
    case 'u': return 1;
    default: *known = 0; return 1;
    }
}

// The value of a register of the formatter's own (its name begins with a dot).
long Builtin(Expr *e, const char *name, int n)
{
    if (n == 2 && name[1] == '$') {
        if (e->ctx == INMACRO) e->args = 1;
        return 0;
    }
    if (n == 2 && name[1] == 'A') return 1;
    if (n == 2 && name[1] == 'H') return 24;
    if (n == 2 && (name[1] == 'V' || name[1] == 'v')) return 40;
    if (n == 2 && name[1] == 'l') return 78 * 24;
    return 0; // .g among them: this is not the richer formatter
}

double Expression(Expr *e, double unit);

// One term: a number with its unit, a register, a width, or an expression in parentheses.
double Term(Expr *e, double unit)
{
    if (e->i >= e->len) {
        e->bad = 1;
        return 0;
    }
    char c = e->s[e->i];
    if (c == '-' || c == '+') {
        e->i++;
        double v = Term(e, unit);
        return c == '-' ? -v : v;
    }
    if (c == '(') {
        e->i++;
        double v = Expression(e, unit);
        if (e->i < e->len && e->s[e->i] == ')') {
            e->i++;
        } else {
            e->bad = 1;
        }
        return v;
    }
    if ((c >= '0' && c <= '9') || c == '.') {
        double v = 0, place = 0;
        while (e->i < e->len) {
            char d = e->s[e->i];
            if (d >= '0' && d <= '9') {
                if (place == 0) {
                    v = v * 10 + (d - '0');
                } else {
                    v += (d - '0') * place;
                    place /= 10;
                }
            } else if (d == '.' && place == 0) {
                place = 0.1;
            } else {
                break;
            }
            e->i++;
        }
        int known = 0;
        double u = e->i < e->len ? Unit(e->s[e->i], &known) : 1;
        if (known) {
            e->i++;
            return v * u;
        }
        return v * unit;
    }
    int r = Intro(e);
    if (r == 0 || e->i + r >= e->len) {
        e->bad = 1;
        return 0;
    }
    e->i += r;
    char esc = e->s[e->i++];
    int start, n;
    if (esc == 'n') {
        if (e->i < e->len && (e->s[e->i] == '+' || e->s[e->i] == '-')) e->i++;
        const char *s = e->s;
        // The name: [name], (xx or one character.
        if (e->i < e->len && s[e->i] == '(') {
            start = e->i + 1;
            n = e->len - start < 2 ? e->len - start : 2;
            e->i = start + n;
        } else if (e->i < e->len && s[e->i] == '[') {
            start = e->i + 1;
            int j = start;
            while (j < e->len && s[j] != ']')
                j++;
            n = j - start;
            e->i = j < e->len ? j + 1 : j;
        } else {
            start = e->i;
            n = e->i < e->len ? 1 : 0;
            e->i += n;
        }
        if (n == 0) {
            e->bad = 1;
            return 0;
        }
        if (s[start] == '.') return (double)Builtin(e, s + start, n);
        char dst[2];
        Mapname(e->p, s + start, n, 0, dst);
        long v = 0;
        Findreg(e->p, dst, &v);
        return (double)v;
    }
    if (esc == '$') {
        e->args = 1;
        if (e->i < e->len) e->i++;
        return 0;
    }
    if (esc == 'w' && e->i < e->len) {
        char d = e->s[e->i++];
        start = e->i;
        while (e->i < e->len && e->s[e->i] != d)
            e->i++;
        int w = Textwidth(e->p, e->s + start, e->i - start);
        if (e->i < e->len) e->i++;
        int known = 0;
        double u = e->i < e->len ? Unit(e->s[e->i], &known) : 1;
        if (known) e->i++;
        (void)u;
        return w * 24.0;
    }
    e->bad = 1;
    return 0;
}

// Operators apply from left to right, as the richer formatters read them.
double Expression(Expr *e, double unit)
{
    double v = Term(e, unit);
    while (e->i < e->len && !e->bad) {
        const char *s = e->s + e->i;
        int left = e->len - e->i;
        char op = s[0];
        int two =
            left > 1 && (s[1] == '=' || (op == '<' && s[1] == '?') || (op == '>' && s[1] == '?'));
        if (strchr("+-*/%<>=&:", op) == nullptr) break;
        e->i += two ? 2 : 1;
        double t = Term(e, unit);
        switch (op) {
        case '+': v += t; break;
        case '-': v -= t; break;
        case '*': v *= t; break;
        case '/': v = t == 0 ? 0 : (double)(long)(v / t); break;
        case '%': v = (long)t == 0 ? 0 : (double)((long)v % (long)t); break;
        case '<':
            if (two && s[1] == '?')
                v = v < t ? v : t;
            else
                v = two ? v <= t : v < t;
            break;
        case '>':
            if (two && s[1] == '?')
                v = v > t ? v : t;
            else
                v = two ? v >= t : v > t;
            break;
        case '=': v = v == t; break;
        case '&': v = v > 0 && t > 0; break;
        case ':': v = v > 0 || t > 0; break;
        default: break;
        }
    }
    return v;
}

// The argument count test in the formatter's form, from a condition such as \n(.$>=2 or
// \n[.$] == 1: 1 and the text when it has that form.
int Counttest(const char *s, int len, Cond *c)
{
    int i = 0;
    while (i < len && s[i] == '\\')
        i++;
    if (i == 0 || i > 2 || i >= len || s[i] != 'n') return 0;
    i++;
    if (len - i >= 3 && memcmp(s + i, "(.$", 3) == 0) {
        i += 3;
    } else if (len - i >= 4 && memcmp(s + i, "[.$]", 4) == 0) {
        i += 4;
    } else {
        return 0;
    }
    if (i >= len) return 0;
    char op = s[i++];
    int orequal = 0;
    if (i < len && s[i] == '=') {
        orequal = 1;
        i++;
    }
    if (op != '<' && op != '>' && op != '=') return 0;
    if (i >= len || s[i] < '0' || s[i] > '9') return 0;
    int d = 0;
    while (i < len && s[i] >= '0' && s[i] <= '9')
        d = d * 10 + (s[i++] - '0');
    if (i != len) return 0;
    if (orequal && op == '<') d++;
    if (orequal && op == '>') d--;
    if (d < 0 || d > 9) return 0;
    c->textlen = snprintf(c->text, CONDMAX, "\\n(.$%c%d", op, d);
    return 1;
}

// A macro argument compared with a text, in the formatter's form '\$1'text' (a prefix test),
// or, against an empty text, as a test of the argument count.
int Argtest(const char *a, int alen, const char *b, int blen, Cond *c)
{
    int i = 0;
    while (i < alen && a[i] == '\\')
        i++;
    if (i == 0 || i > 2 || alen != i + 2 || a[i] != '$' || a[i + 1] < '1' || a[i + 1] > '9')
        return 0;
    if (memchr(b, '\\', blen) != nullptr || memchr(b, '\'', blen) != nullptr) return 0;
    if (blen == 0) {
        c->textlen = snprintf(c->text, CONDMAX, "\\n(.$<%c", a[i + 1]);
    } else if (blen + 8 < CONDMAX) {
        c->textlen = snprintf(c->text, CONDMAX, "'\\$%c'%.*s'", a[i + 1], blen, b);
    } else {
        return 0;
    }
    return 1;
}

} // namespace

int Evalnumber(Prep *p, const char *s, int len, double unit, long *val)
{
    Expr e = {p, s, len, 0, TOPLEVEL, 0, 0};
    double v = Expression(&e, unit);
    if (e.bad || e.args || e.i != len) return 0;
    *val = (long)v;
    return 1;
}

void Readcond(Prep *p, const char *s, int len, int ctx, Cond *c, int *used)
{
    int i = 0, neg = 0;
    c->value = CTRUE;
    c->textlen = 0;
    while (i < len && s[i] == '!') {
        neg ^= 1;
        i++;
    }
    int start = i;
    int unknown = 0;
    char k = i < len ? s[i] : 0;
    int single = i + 1 >= len || Isblank(s[i + 1]) || s[i + 1] == '\\';
    if (single && strchr("ntoev", k) != nullptr && k != 0) {
        c->value = k == 'n' || k == 'o' ? CTRUE : CFALSE;
        i++;
    } else if (strchr("rdcmFS", k) != nullptr && k != 0 && i + 1 < len && Isblank(s[i + 1])) {
        i += 2;
        while (i < len && Isblank(s[i]))
            i++;
        int n0 = i;
        while (i < len && !Isblank(s[i]))
            i++;
        char dst[2];
        if (k == 'r') {
            long v;
            Mapname(p, s + n0, i - n0, 0, dst);
            c->value = s[n0] == '.' || Findreg(p, dst, &v) ? CTRUE : CFALSE;
        } else if (k == 'd') {
            Mapname(p, s + n0, i - n0, 0, dst);
            c->value = Bit(p->defined, dst) || Bit(p->package, dst) ? CTRUE : CFALSE;
        } else {
            unknown = 1; // glyphs, colours, fonts and styles: the first branch
        }
    } else if (k != 0 && strchr("0123456789(.+-|\\", k) == nullptr) {
        // Two texts compared: 'a'b'.
        char d = k;
        int a0 = i + 1, a1 = a0;
        while (a1 < len && s[a1] != d)
            a1++;
        int b0 = a1 + 1, b1 = b0;
        while (b1 < len && s[b1] != d)
            b1++;
        i = b1 < len ? b1 + 1 : b1;
        const char *arg = memchr(s + a0, '$', a1 - a0) != nullptr ? s + a0 : nullptr;
        if (arg != nullptr && ctx == INMACRO && Argtest(s + a0, a1 - a0, s + b0, b1 - b0, c)) {
            c->value = CRUNTIME;
        } else if (arg != nullptr) {
            unknown = 1;
        } else {
            char x[STRVALMAX], y[STRVALMAX];
            int xn = Plaintext(p, s + a0, a1 - a0, x, sizeof x);
            int yn = Plaintext(p, s + b0, b1 - b0, y, sizeof y);
            c->value = xn == yn && memcmp(x, y, xn) == 0 ? CTRUE : CFALSE;
        }
    } else {
        // A numeric condition: true when above 0.
        int depth = 0;
        while (i < len && (depth > 0 || !Isblank(s[i]))) {
            if (s[i] == '\\') {
                // An escape: its name's parentheses are not the expression's.
                int j = i;
                while (j < len && s[j] == '\\')
                    j++;
                if (j >= len || s[j] == '{') break;
                char e = s[j++];
                if ((e == 'n' || e == '*') && j < len && (s[j] == '+' || s[j] == '-')) j++;
                if ((e == 'n' || e == '*') && j < len && s[j] == '(') {
                    j += 3;
                } else if ((e == 'n' || e == '*') && j < len && s[j] == '[') {
                    while (j < len && s[j] != ']')
                        j++;
                    j++;
                } else if (e == 'n' || e == '*' || e == '$') {
                    j++;
                } else if (e == 'w' && j < len) {
                    char d = s[j++];
                    while (j < len && s[j] != d)
                        j++;
                    j++;
                }
                i = j < len ? j : len;
                continue;
            }
            if (s[i] == '(') depth++;
            if (s[i] == ')') depth--;
            i++;
        }
        Expr e = {p, s + start, i - start, 0, ctx, 0, 0};
        double v = Expression(&e, 1);
        if (e.args) {
            if (ctx == INMACRO && Counttest(s + start, i - start, c)) {
                c->value = CRUNTIME;
            } else {
                unknown = 1;
            }
        } else if (e.bad || e.i != e.len) {
            unknown = 1;
        } else {
            c->value = v > 0 ? CTRUE : CFALSE;
        }
    }
    if (unknown) {
        Warn(p, "condition decided as true:", s, i);
        c->value = CTRUE;
    }
    if (neg && c->value == CRUNTIME) {
        memmove(c->text + 1, c->text, c->textlen + 1 < CONDMAX ? c->textlen + 1 : CONDMAX - 1);
        c->text[0] = '!';
        c->textlen++;
    } else if (neg) {
        c->value = c->value == CTRUE ? CFALSE : CTRUE;
    }
    while (i < len && Isblank(s[i]))
        i++;
    *used = i;
}
