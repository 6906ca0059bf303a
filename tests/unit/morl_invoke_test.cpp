// Macro invocation fed line by line: the work-area limit and the state left between calls.
#include <cstdio>
#include <cstdlib>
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
