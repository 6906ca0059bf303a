// The pattern table: the fixed expressions by which the passes classify lines.
#include "morl/morl.h"

// Every backslash here is one of the pattern, except the tabs of positions 6 and 7.
const char *const Patterntext[NPATTERNS] = {
    R"(^\.(i[ef]|el))",                   // PAT_COND
    R"(^\.i[ef] !)",                      // PAT_NEGATED
    R"(^\.i[ef] !?\\n\(\.\$[<=>][0-9] )", // PAT_ARGCOUNT
    R"(^\.i[ef] !?'\\\$[0-9]'[^']*' )",   // PAT_ARGTEXT
    R"(^\.i[ef] !?[nt] )",                // PAT_NT
    R"(\\\$[0-9])",                       // PAT_ARGREF
    "^[ \t]*$",                           // PAT_BLANK
    "\\\\|\t|-|  ",                       // PAT_FULLSCAN
    R"p([.!?:][]\)'\"\*]*$)p",            // PAT_SENTENCE
    ",fP",                                // PAT_TRAPFP
    ",tP",                                // PAT_TRAPTP
    "^(ta|ll|ls|in|ti|po|ne|sp|pl|nr)",   // PAT_NUMERIC
    "^(ll|ls|in|ti|po|pl)",               // PAT_PARM
    R"p([]\)'\"\*])p",                    // PAT_CLOSE
    "^(LH|CH|RH|LF|CF|RF)",               // PAT_TITLE
    R"(^\.i[ef])",                        // PAT_NESTEDIF
};
