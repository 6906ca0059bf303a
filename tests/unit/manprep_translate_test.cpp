// Unit tests of the manual-page preprocessor: escapes, conditions and the package's names, on
// a fresh run record each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "manprep/manprep.h"

namespace
{

// Checks the manual-page preprocessor by handing it short texts and comparing the result with a
// table, then reads the shipped macro file once. Translated passes a text through Translate and
// returns the bytes it produced, while the condition cases call Readcond on the record themselves.
// Table cases each build a new record, so no short name given out by one case can reach the next.
// The long-name test does the opposite and keeps one record, since the memory between calls is
// what it checks.
struct Freshprep {
    Prep *p;
    Freshprep()
    {
        p = (Prep *)calloc(1, sizeof(Prep));
        Prepinit(p, "manprep", stdin, stdout, stderr);
    }
    ~Freshprep()
    {
        free(p);
    }
    std::string Translated(const char *s, int ctx)
    {
        // Static keeps the WORKMAX bytes off the stack. The next call overwrites them, so the
        // result is copied out by its count n and needs no terminator.
        static char out[WORKMAX];
        int n = 0;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // method returns a string.
        EXPECT_TRUE(Translate(p, s, (int)strlen(s), ctx, out, &n, WORKMAX));
        return std::string(out, n);
    }
};

} // namespace

TEST(ManprepTranslate, RewritesTheEscapesOfTheRicherFormatters)
{
    // C++ halves the backslashes first: "\\\\x" below is the three characters \\x. At top level
    // that prints a backslash, giving \ex, but in a macro body the pair is kept, as the formatter
    // reads the body once more.
    static const struct {
        const char *claim, *in, *out;
        int ctx;
    } table[] = {
        {"a bracketed two-character glyph", "\\[rs]", "\\(rs", TOPLEVEL},
        {"a long glyph name with an equivalent", "\\[u2014]", "\\(em", TOPLEVEL},
        {"a code point of printable ASCII", "\\[char65]", "A", TOPLEVEL},
        {"a bracketed font and the previous one", "\\f[B]x\\f[]", "\\fBx\\fP", TOPLEVEL},
        {"constant width is roman, bold italic bold", "\\f(CWa\\f(BIb\\f2c", "\\fRa\\fBb\\fIc",
         TOPLEVEL},
        {"a bracketed string and register", "\\*[xy]\\n[ab]", "\\*(xy\\n(ab", TOPLEVEL},
        {"the richer formatter's register is 0", "\\n(.g\\n[.g]", "00", TOPLEVEL},
        {"the argument count stays in a macro", "\\\\n[.$]", "\\\\n(.$", INMACRO},
        {"backslash-blank is the word blank", "a\\ b", "a\\~b", TOPLEVEL},
        {"a doubled backslash in text is a printed one", "\\\\x", "\\ex", TOPLEVEL},
        {"in a macro it starts the escape", "\\\\fB", "\\\\fB", INMACRO},
        {"italic corrections and break points go", "a\\/b\\,c\\:d", "abcd", TOPLEVEL},
        {"a motion right is blanks of the word", "a\\h'2n'b", "a\\0\\0b", TOPLEVEL},
        {"a motion left cannot be made", "a\\h'-1'b", "ab", TOPLEVEL},
        {"colours and vertical motions go", "\\m[blue]a\\m[]\\v'-1'", "a", TOPLEVEL},
        {"a size in digits stays for the formatter", "\\s-1x\\s0", "\\s-1x\\s0", TOPLEVEL},
        {"a size in brackets goes", "\\s[12]x", "x", TOPLEVEL},
        {"all the arguments", "\\$*", "\\$1 \\$2 \\$3 \\$4 \\$5 \\$6 \\$7 \\$8 \\$9", INMACRO},
        {"a comment ends the text", "a \\\" b", "a ", TOPLEVEL},
        {"UTF-8 quotes are the device's glyphs", "\xe2\x80\x9cq\xe2\x80\x9d", "\\(lqq\\(rq",
         TOPLEVEL},
        {"other UTF-8 stays as it is", "\xc3\xa9", "\xc3\xa9", TOPLEVEL},
        {"an escaped dot at the start is no request", "\\.x", "\\&.x", TOPLEVEL},
        {"an escape it does not know is its character", "a\\]b\\@", "a]b@", TOPLEVEL},
    };
    for (auto &t : table) {
        Freshprep r;
        EXPECT_EQ(r.Translated(t.in, t.ctx), t.out) << t.claim;
    }
}

TEST(ManprepTranslate, GivesALongNameTheSameShortNameEverywhere)
{
    Freshprep r;
    // The first long name gets @a. The second call must find it again even though it is now a
    // register and not a string, and only the new name "other" moves on to @b.
    std::string a = r.Translated("\\*[longname]", TOPLEVEL);
    std::string b = r.Translated("\\n[longname]\\*[other]", TOPLEVEL);
    EXPECT_EQ(a, "\\*(@a");
    EXPECT_EQ(b, "\\n(@a\\*(@b");
}

TEST(ManprepCondition, DecidesWhatATerminalFormatterKnows)
{
    // CRUNTIME marks a condition left to the formatter, and text is then its rewritten form: a
    // count >=2 becomes >1, and an empty first argument becomes a count <1.
    static const struct {
        const char *claim, *cond;
        int ctx, value;
        const char *text;
    } table[] = {
        {"n is true", "n x", TOPLEVEL, CTRUE, ""},
        {"t is false", "t x", TOPLEVEL, CFALSE, ""},
        {"the richer formatter is not this one", "\\n(.g x", TOPLEVEL, CFALSE, ""},
        {"negation", "!\\n[.g] x", TOPLEVEL, CTRUE, ""},
        {"left to right, or and and", "(0:(1==1))&(2>1) x", TOPLEVEL, CTRUE, ""},
        {"equal texts", "'ab'ab' x", TOPLEVEL, CTRUE, ""},
        {"different texts", "\"ab\"a\" x", TOPLEVEL, CFALSE, ""},
        {"an argument count for the formatter", "\\\\n[.$]>=2 x", INMACRO, CRUNTIME, "\\n(.$>1"},
        {"an empty argument as a count", "'\\\\$1'' x", INMACRO, CRUNTIME, "\\n(.$<1"},
        {"an argument against a text", "!'\\\\$2'on' x", INMACRO, CRUNTIME, "!'\\$2'on'"},
        {"a glyph test takes the first branch", "c \\[xx] x", TOPLEVEL, CTRUE, ""},
    };
    for (auto &t : table) {
        Freshprep r;
        Cond c;
        int used = 0;
        Readcond(r.p, t.cond, (int)strlen(t.cond), t.ctx, &c, &used);
        EXPECT_EQ(c.value, t.value) << t.claim;
        // Only a CRUNTIME result has a text to compare; otherwise the length 0 makes an empty
        // string whatever c.text holds.
        EXPECT_EQ(std::string(c.text, c.value == CRUNTIME ? c.textlen : 0), t.text) << t.claim;
        // The count must cover the condition and the blank behind it: for "n x" it is 2, which
        // leaves "x".
        EXPECT_STREQ(t.cond + used, "x") << t.claim;
    }
}

// Every macro of the shipped package is read from its file, so that a page's call of one is
// kept and no long name is given its name.
TEST(ManprepPackage, ReadsEveryMacroTheShippedPackageDefines)
{
    std::string src = __FILE__;
    // Cuts the source path at its last "/tests/", so /src/tests/unit/a.cpp leads to
    // /src/lib/man.mac. The compiler has to be given a path with a directory before tests.
    std::string path = src.substr(0, src.rfind("/tests/")) + "/lib/man.mac";
    Freshprep r;
    ASSERT_TRUE(Readpackage(r.p, path.c_str())) << path;
    FILE *f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[1024];
    int macros = 0;
    while (fgets(line, sizeof line, f) != nullptr) {
        if (strncmp(line, ".de ", 4) != 0 || line[4] == '\n') continue;
        char key[2];
        // A newline right after the first character means a one-character name. The key is two
        // bytes without a terminator.
        Shortname(line + 4, line[5] == '\n' ? 1 : 2, key);
        EXPECT_TRUE(Bit(r.p->pkgmacro, key)) << line;
        EXPECT_TRUE(Bit(r.p->package, key)) << line;
        macros++;
    }
    fclose(f);
    // Without this, a file in which no definition was recognised would pass with nothing checked.
    EXPECT_GT(macros, 10);
}
