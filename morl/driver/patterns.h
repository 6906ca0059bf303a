// The pattern table's fixed matchers: for each pattern, a function that gives the engine's
// answer on every subject without running the engine.
#pragma once
#include <cstring>

// The table positions, with the pattern each matcher stands for. A unit test runs engine
// and matcher side by side on generated subjects: change a pattern text, and that test
// shows which matcher has to change with it.
enum {
    PAT_COND,     // ^\.(i[ef]|el)
    PAT_NEGATED,  // ^\.i[ef] !
    PAT_ARGCOUNT, // ^\.i[ef] !?\\n\(\.\$[<=>][0-9]<blank>
    PAT_ARGTEXT,  // ^\.i[ef] !?'\\\$[0-9]'[^']*'<blank>
    PAT_NT,       // ^\.i[ef] !?[nt]<blank>
    PAT_ARGREF,   // \\\$[0-9]
    PAT_BLANK,    // ^[ <tab>]*$
    PAT_FULLSCAN, // \\|<tab>|-|<blank><blank>
    PAT_SENTENCE, // [.!?:][]\)'\"\*]*$ (no escapes in a set: the backslash is a member)
    PAT_TRAPFP,   // ,fP
    PAT_TRAPTP,   // ,tP
    PAT_NUMERIC,  // ^(ta|ll|ls|in|ti|po|ne|sp|pl|nr)
    PAT_PARM,     // ^(ll|ls|in|ti|po|pl)
    PAT_CLOSE,    // []\)'\"\*]
    PAT_TITLE,    // ^(LH|CH|RH|LF|CF|RF)
    PAT_NESTEDIF, // ^\.i[ef]
};

namespace Fixed
{

// ".ie" or ".if".
inline bool Ifprefix(const char *s)
{
    return s[0] == '.' && s[1] == 'i' && (s[2] == 'e' || s[2] == 'f');
}

// Where the condition of ".ie " or ".if " begins, past a '!'; null when s begins otherwise.
inline const char *Condition(const char *s)
{
    if (!Ifprefix(s) || s[3] != ' ') return nullptr;
    return s[4] == '!' ? s + 5 : s + 4;
}

inline bool Isdigit(char c)
{
    return c >= '0' && c <= '9';
}

// The closing punctuation that may stand behind a sentence end.
inline bool Isclosing(char c)
{
    return c == ']' || c == '\\' || c == ')' || c == '\'' || c == '"' || c == '*';
}

inline bool Twoof(const char *s, const char *pairs)
{
    for (; *pairs; pairs += 2)
        if (s[0] == pairs[0] && s[1] == pairs[1]) return true;
    return false;
}

inline bool Cond(const char *s)
{
    return Ifprefix(s) || (s[0] == '.' && s[1] == 'e' && s[2] == 'l');
}

inline bool Negated(const char *s)
{
    return Ifprefix(s) && s[3] == ' ' && s[4] == '!';
}

inline bool Argcount(const char *s)
{
    const char *c = Condition(s);
    return c && c[0] == '\\' && c[1] == 'n' && c[2] == '(' && c[3] == '.' && c[4] == '$' &&
           (c[5] == '<' || c[5] == '=' || c[5] == '>') && Isdigit(c[6]) && c[7] == ' ';
}

inline bool Argtext(const char *s)
{
    const char *c = Condition(s);
    if (!c || c[0] != '\'' || c[1] != '\\' || c[2] != '$' || !Isdigit(c[3]) || c[4] != '\'')
        return false;
    const char *close = c + 5;
    while (*close && *close != '\'')
        close++;
    return close[0] == '\'' && close[1] == ' ';
}

inline bool Nt(const char *s)
{
    const char *c = Condition(s);
    return c && (c[0] == 'n' || c[0] == 't') && c[1] == ' ';
}

// The first \$ and digit: where it begins (it is three bytes long), or null.
inline const char *Argref(const char *s)
{
    for (s = strchr(s, '\\'); s; s = strchr(s + 1, '\\'))
        if (s[1] == '$' && Isdigit(s[2])) return s;
    return nullptr;
}

inline bool Blank(const char *s)
{
    while (*s == ' ' || *s == '\t')
        s++;
    return *s == '\0';
}

inline bool Fullscan(const char *s)
{
    return s[strcspn(s, "\\\t-")] != '\0' || strstr(s, "  ") != nullptr;
}

// A sentence end, then nothing but closing punctuation up to the end. The two sets share
// no member, so the last byte that is not closing punctuation decides.
inline bool Sentence(const char *s)
{
    const char *end = s + strlen(s);
    while (end > s && Isclosing(end[-1]))
        end--;
    if (end == s) return false;
    char c = end[-1];
    return c == '.' || c == '!' || c == '?' || c == ':';
}

// Whether s holds the three bytes of text.
inline bool Contains(const char *s, const char *text)
{
    for (; *s; s++)
        if (s[0] == text[0] && s[1] == text[1] && s[2] == text[2]) return true;
    return false;
}

inline bool Numeric(const char *s)
{
    return Twoof(s, "tallls"
                    "intipo"
                    "nesppl"
                    "nr");
}

inline bool Parm(const char *s)
{
    return Twoof(s, "lllsintipopl");
}

inline bool Close(const char *s)
{
    for (; *s; s++)
        if (Isclosing(*s)) return true;
    return false;
}

inline bool Title(const char *s)
{
    return Twoof(s, "LHCHRHLFCFRF");
}

} // namespace Fixed

// Whether pattern pat of the table matches subject, as the engine would say.
inline bool Patternmatch(int pat, const char *s)
{
    switch (pat) {
    case PAT_COND: return Fixed::Cond(s);
    case PAT_NEGATED: return Fixed::Negated(s);
    case PAT_ARGCOUNT: return Fixed::Argcount(s);
    case PAT_ARGTEXT: return Fixed::Argtext(s);
    case PAT_NT: return Fixed::Nt(s);
    case PAT_ARGREF: return Fixed::Argref(s) != nullptr;
    case PAT_BLANK: return Fixed::Blank(s);
    case PAT_FULLSCAN: return Fixed::Fullscan(s);
    case PAT_SENTENCE: return Fixed::Sentence(s);
    case PAT_TRAPFP: return Fixed::Contains(s, ",fP");
    case PAT_TRAPTP: return Fixed::Contains(s, ",tP");
    case PAT_NUMERIC: return Fixed::Numeric(s);
    case PAT_PARM: return Fixed::Parm(s);
    case PAT_CLOSE: return Fixed::Close(s);
    case PAT_TITLE: return Fixed::Title(s);
    case PAT_NESTEDIF: return Fixed::Ifprefix(s);
    default: return false;
    }
}
