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
    return c != 0 && strchr("+-*/%)", c) != nullptr;
}

// The index of c in Scale, or -1; the end of the text is never an indicator.
int16_t Indicator(Morl *m, char c)
{
    if (c == 0) return -1;
    return Seekscale(m, c, 0, 0);
}

// A number of digits and points at p: a further point starts the fraction places again.
double Number(const char **pp)
{
    const char *p = *pp;
    double v = 0, place = 0;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; p++) {
        if (*p == '.') {
            place = 10;
        } else if (place == 0) {
            v = v * 10 + (*p - '0');
        } else {
            v += (*p - '0') / place;
            place *= 10;
        }
    }
    *pp = p;
    return v;
}

// The value of the escape at p (a backslash); moves p past what it used.
double Escape(Morl *m, const char **pp)
{
    const char *p = *pp;
    double term = 0;
    if (p[1] == '"') {
        p += strlen(p); // a comment to the end of the line
    } else if (p[1] == 'n') {
        char name[3];
        const char *last = Scanregname(p + 1, name);
        // A name cut off by the end is looked up as it stands, as the text scan does: \k at
        // the end of a line makes a register of that empty name.
        int16_t i = Seeknum(m, name, 0, 0);
        if (i >= 0) term = m->tab.nums[i].value;
        p = *last ? last + 1 : last; // a name cut off by the end stops there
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
        double acc = 0;
        Level stack[MAXPARENS];
        int depth = 0;
        char op = '+';
        bool start = true; // the first operator is implied, not read

        while (Isoperator(op)) {
            char apply = op;
            if (!start) p++;
            start = false;
            double term = 0, termunit = unit;

            if (apply == ')') {
                if (depth == 0) {
                    Diagnose(m, ERROR, LOCATED, " expression stack underflow", nullptr);
                    return 0;
                }
                term = acc;
                depth--;
                acc = stack[depth].acc;
                apply = stack[depth].op;
                termunit = m->run.ufactor;
            } else if (*p == '(') {
                if (depth == MAXPARENS) {
                    Diagnose(m, ERROR, LOCATED, " expression stack overflow", nullptr);
                    return 0;
                }
                stack[depth].acc = acc;
                stack[depth].op = apply;
                depth++;
                acc = 0;
                op = '+';
                continue;
            } else if (*p == '\\') {
                term = Escape(m, &p);
            } else if ((*p >= '0' && *p <= '9') || *p == '.') {
                term = Number(&p);
            } else {
                // The end of the text where a term should start is reported like any
                // stray character, but never stepped over.
                if (Indicator(m, *p) < 0)
                    Diagnosef(m, ERROR, LOCATED, " \"%s\" isn't an expression", p);
                if (*p) p++;
            }

            int16_t ind = Indicator(m, *p);
            if (ind >= 0) {
                term *= m->tab.scale[ind].factor;
                p++;
            } else {
                term *= termunit;
            }

            switch (apply) {
            case '+': acc += term; break;
            case '-': acc -= term; break;
            case '*': acc *= term; break;
            case '/':
            case '%': {
                int a = To16(acc), b = To16(term);
                if (b == 0) {
                    Diagnose(m, ERROR, LOCATED, apply == '/' ? "div" : "mod", " by 0");
                    return 0;
                }
                acc = apply == '/' ? a / b : a % b;
                break;
            }
            }
            op = *p;
        }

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
