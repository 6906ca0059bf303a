// Macro invocation fed line by line: the work-area limit and the state left between calls.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "morl/morl.h"
#include "tests/unit/testrun.h"

namespace
{

// A set-up run without files: lines are handed to pass1 one by one.
struct Run1 : Testrun {
    Run1()
    {
        pass1(m, ".di");
    }
    void Lines(std::initializer_list<const char *> lines)
    {
        for (const char *l : lines)
            pass1(m, l);
    }
};

// A conditional's head, as invocation skips it, ends where its pattern's match ends (for the
// text comparison, where the text compared begins), with a '!' and without.
TEST(Invoke, TheHeadLengthsOfTheConditionalFormsAreThoseOfTheirPatterns)
{
    Testrun t;
    const struct {
        int pattern;
        const char *head; // with a blank for the '!'
        int16_t length;
        const char *rest; // matched after the head
    } forms[] = {
        {PAT_ARGCOUNT, ".if  \\n(.$=3 ", ARGCOUNT_HEAD, ""},
        {PAT_ARGTEXT, ".ie  '\\$1'", ARGTEXT_HEAD, "abc' "},
        {PAT_NT, ".if  n ", NT_HEAD, ""},
    };
    for (const auto &f : forms) {
        for (const char *bang : {"", "!"}) {
            std::string line = f.head;
            line.replace(4, 1, bang);
            line += std::string(f.rest) + ".tm x";
            SCOPED_TRACE(line);
            Patprog *p = t.m->pats[f.pattern];
            ASSERT_TRUE(Patmatch(p, line.c_str()));
            EXPECT_EQ(p->Matchstart[0] - line.c_str(), 0);
            EXPECT_EQ(p->Matchend[0] - line.c_str(), f.length + strlen(bang) + strlen(f.rest));
        }
    }
}

TEST(Invoke, CutsAnUnknownFormReportAfterItsFiveHundredEleventhCharacter)
{
    Run1 r;
    std::string line = ".if " + std::string(500, 'q');
    Invoke(r.m, line.c_str());
    // The report line is ".tm " and its text; the text keeps 511 - 4 characters.
    std::string text = ("unknown .if/.ie form: " + line).substr(0, 507);
    EXPECT_EQ(r.Err(), "morl: ((null), 0): line too long - \nmorl: (<none>, 0) " + text + "\n");
    EXPECT_EQ(r.m->run.errflag, 1);
}

// A line with its arguments in fills the work area to its 511th character: what passes it is
// cut, in the middle of an argument or after one that fills it exactly.
TEST(Invoke, CutsASubstitutedLineAfterItsFiveHundredEleventhCharacter)
{
    struct {
        const char *body;
        size_t arg; // the argument's length
        bool cut;
    } cases[] = {
        {".tm \\$1\\$1\\$1", 170, true},
        {".tm \\$1\\$1\\$1", 169, false},
        {".tm \\$1\\$1\\$1x", 169, true},
        {".tm \\$1\\$2\\$1\\$1", 169, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        Run1 r;
        std::string arg(c.arg, 'a'), call = ".xx " + arg;
        r.Lines({".de xx", c.body, "..", call.c_str()});
        std::string text = (arg + arg + arg + "x").substr(0, c.cut ? 507 : 3 * c.arg);
        EXPECT_EQ(r.Err(), std::string(c.cut ? "morl: ((null), 0): line too long - \n" : "") +
                               "morl: (<none>, 0) " + text + "\n");
    }
}

TEST(Invoke, LeavesTheCallStackAndSlotsEmptyAfterARefusedCall)
{
    Run1 r;
    r.Lines({".de rr", ".rr \\$1x", "..", ".rr a b c"});
    EXPECT_EQ(r.Err(), "morl: ((null), 0): macro nesting > 25 - \n");
    EXPECT_EQ(r.m->call.depth, 0);
    for (int i = 0; i < NSLOTS; i++)
        EXPECT_EQ(r.m->call.slots[i], nullptr) << "slot " << i;
}

TEST(Invoke, EndsWhenTheMacroItPlaysIsRemovedAndSoAreTheSlotsOfItsLevel)
{
    Run1 r;
    r.Lines({".de xx", ".rm xx", ".tm never", "..", ".xx arg"});
    EXPECT_EQ(r.Err(), "");
    EXPECT_EQ(r.m->call.depth, 0);
    EXPECT_EQ(r.m->call.slots[0], nullptr);
    EXPECT_EQ(r.m->call.slots[1], nullptr);
    EXPECT_EQ(Seekmacro(r.m, "xx", 0), -1);
}

} // namespace
