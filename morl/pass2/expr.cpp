// The evaluator of numeric arguments: signed, left-to-right expressions in basic units.
#include <cstring>

#include "morl/morl.h"
#include "morl/pass2/internal.h"

namespace
{

struct Level {
    double acc;
    char op; // the operator that applies the parenthesised value to acc
};

bool Isoperator(char c)
{
    switch (c) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case ')': return true;
    default: return false;
    }
}

// The index of c in Scale, or -1; the end of the text is never an indicator. It is what
// Seekscale finds, read from the table's own map of indicators.
int16_t Indicator(const Morl *m, char c)
{
    return m->tab.scaleat[(unsigned char)c];
}

// A number of digits and points at p: digits before a point build the integer part, the k-th
// digit after it adds d / 10^k, and a further point starts the fraction places again.
double Number(const char **pp)
{
    const char *p = *pp;
    double v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        v = v * 10 + (*p - '0');
    while (*p == '.') {
        double place = 10;
        for (p++; *p >= '0' && *p <= '9'; p++) {
            v += (*p - '0') / place;
            place *= 10;
        }
    }
    *pp = p;
    return v;
}

// The value of the register of the \n escape at p; moves p past its name.
double Registervalue(Morl *m, const char **pp)
{
    char name[3];
    const char *last = Scanregname(*pp + 1, name);
    // A name cut off by the end is looked up as it stands, as the text scan does: \k at the end
    // of a line makes a register of that empty name.
    int16_t i = Findnum(&m->tab, name);
    *pp = *last ? last + 1 : last; // a name cut off by the end stops there
    return i >= 0 ? m->tab.nums[i].value : 0;
}

// The value of the escape at p (a backslash); moves p past what it used.
double Escapevalue(Morl *m, const char **pp)
{
    const char *p = *pp;
    double term = 0;
    if (p[1] == 'n') {
        term = Registervalue(m, &p);
    } else if (p[1] == '"') {
        p += strlen(p); // a comment to the end of the line
    } else if (p[1] == 'w') {
        char delim = p[2];
        if (delim == 0) {
            p += 2;
        } else {
            const char *s = p + 3;
            const char *e = strchr(s, delim);
            if (!e) e = s + strlen(s);
            term = (double)(e - s) * m->run.widthunit;
            p = *e ? e + 1 : e;
        }
    } else {
        p++; // the character after the backslash is read next
    }
    *pp = p;
    return term;
}

// The plain term at p: an escape, a number, or a character that is neither, which is
// reported unless it is a scale indicator; moves p past it.
double Term(Morl *m, const char **pp)
{
    const char *p = *pp;
    if (*p == '\\') return Escapevalue(m, pp);
    if ((*p >= '0' && *p <= '9') || *p == '.') return Number(pp);
    // The end of the text where a term should start is reported like any stray character,
    // but never stepped over.
    if (Indicator(m, *p) < 0) Diagnosef(m, ERROR, LOCATED, " \"%s\" isn't an expression", p);
    if (*p) (*pp)++;
    return 0;
}

// The term in basic units: times the factor of the scale indicator right behind it, which p
// then moves past, else times the default unit.
double Scaled(Morl *m, const char **pp, double term, double unit)
{
    int16_t ind = Indicator(m, **pp);
    if (ind < 0) return term * unit;
    (*pp)++;
    return term * m->tab.scale[ind].factor;
}

// Applies the operator and the term to the accumulated value; false after the report of a
// division by 0.
bool Apply(Morl *m, char op, double term, double *acc)
{
    switch (op) {
    case '+': *acc += term; break;
    case '-': *acc -= term; break;
    case '*': *acc *= term; break;
    case '/':
    case '%': {
        int a = To16(*acc), b = To16(term);
        if (b == 0) {
            Diagnose(m, ERROR, LOCATED, op == '/' ? "div" : "mod", " by 0");
            return false;
        }
        *acc = op == '/' ? a / b : a % b;
        break;
    }
    }
    return true;
}

// The expression of one argument at p, left to right with parentheses; p moves to the first
// character after it. False when the request is to be abandoned (after a report).
bool Expression(Morl *m, const char **pp, double unit, double *value)
{
    const char *p = *pp;
    double acc = 0;
    Level stack[MAXPARENS];
    int depth = 0;
    char op = '+'; // the first operator is implied, not read
    for (;;) {
        char apply = op;
        double term, termunit = unit;
        if (apply == ')') {
            if (depth == 0) {
                Diagnose(m, ERROR, LOCATED, " expression stack underflow", nullptr);
                return false;
            }
            term = acc;
            depth--;
            acc = stack[depth].acc;
            apply = stack[depth].op;
            termunit = m->run.ufactor;
        } else if (*p == '(') {
            if (depth == MAXPARENS) {
                Diagnose(m, ERROR, LOCATED, " expression stack overflow", nullptr);
                return false;
            }
            stack[depth].acc = acc;
            stack[depth].op = apply;
            depth++;
            acc = 0;
            op = '+';
            p++;
            continue;
        } else {
            term = Term(m, &p);
        }
        if (!Apply(m, apply, Scaled(m, &p, term, termunit), &acc)) return false;
        op = *p;
        if (!Isoperator(op)) break;
        p++;
    }
    *pp = p;
    *value = acc;
    return true;
}

} // namespace

int Evalargs(Morl *m, const char *text, double unit, Numargs *out)
{
    out->n = 0;
    if (!text) return 1;
    const char *p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == 0) return 1;
        char sign = 0;
        if (*p == '+' || *p == '-') sign = *p++;
        double acc;
        if (!Expression(m, &p, unit, &acc)) return 0;
        if (out->n == MAXNUMARGS) {
            Diagnosef(m, ERROR, LOCATED, " at expression limit of %d", MAXNUMARGS);
            return 0;
        }
        Numarg *a = &out->arg[out->n++];
        a->sign = sign;
        a->value = acc;
        a->signedvalue = sign == '-' ? -acc : acc;
    }
}
