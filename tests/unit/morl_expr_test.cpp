// The evaluator of numeric arguments: values, signs, units, limits and its reports.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "morl/morl.h"
#include "morl/pass2/internal.h"
#include "tests/unit/testrun.h"

namespace
{

// A fresh run on a device of 10 characters and 6 lines to the inch, messages in a file.
struct Session : Testrun {
    Session()
    {
        Configrequest(m, ".^r dev 10 6");
        Err(); // whatever start-up said is not under test
    }
};

std::string Repeat(const char *s, int n)
{
    std::string r;
    for (int i = 0; i < n; i++)
        r += s;
    return r;
}

struct Expect {
    const char *text;
    double unit;
    int ok;              // 1: evaluated, 0: abandoned
    int n;               // arguments
    char sign;           // of the first argument
    double value;        // of the first argument
    const char *message; // the report, or "" for none
};

const Expect Cases[] = {
    // No precedence, and parentheses group.
    {"1+2*3", 1, 1, 1, 0, 9, ""},
    {"1+(2*3)", 1, 1, 1, 0, 7, ""},
    {"-(1+2)*2", 1, 1, 1, '-', 6, ""},
    // Every term is scaled on its own; a parenthesised value by its indicator or by u.
    {"2*3", 24, 1, 1, 0, 2 * 24 * 3 * 24, ""},
    {"(1+2)i", 1, 1, 1, 0, 720, ""},
    {"(1+2)", 24, 1, 1, 0, 72, ""},
    {"1i", 24, 1, 1, 0, 240, ""},
    {".5i", 1, 1, 1, 0, 120, ""},
    {"2v", 1, 1, 1, 0, 80, ""},
    {"1c", 1, 1, 1, 0, 240 / 2.54, ""},
    // Numbers: a further point starts the fraction again; six places are kept.
    {"1.5.5", 1, 1, 1, 0, 2, ""},
    {"0.000005", 1, 1, 1, 0, 0.000005, ""},
    // Integer division and remainder on 16-bit values.
    {"7/2", 1, 1, 1, 0, 3, ""},
    {"-7%2", 1, 1, 1, '-', 1, ""},
    {"0-7%2", 1, 1, 1, 0, -1, ""},
    {"70000/1", 1, 1, 1, 0, 70000 - 65536, ""},
    {"3/0.4", 1, 0, 0, 0, 0, ":div by 0 - "},
    {"3%0", 1, 0, 0, 0, 0, ":mod by 0 - "},
    // Registers and widths.
    {"\\n(xx", 1, 1, 1, 0, 0, ""},
    {"\\n(ab+1", 1, 1, 1, 0, 6, ""},
    {"\\nc*2", 1, 1, 1, 0, -4, ""},
    {"\\n(", 1, 1, 1, 0, 0, ""},
    {"\\w'abc'", 1, 1, 1, 0, 72, ""},
    {"\\w'abc", 1, 1, 1, 0, 72, ""},
    {"\\w", 1, 1, 1, 0, 0, ""},
    {"\\w'a\\fBb'+1", 1, 1, 1, 0, 5 * 24 + 1, ""},
    {"\\q3", 1, 1, 3, 0, 0, ": \"q3\" isn't an expression - "},
    // Parentheses.
    {"1)", 1, 0, 0, 0, 0, ": expression stack underflow - "},
    {")", 1, 1, 1, 0, 0, ": \")\" isn't an expression - "},
    // Stray characters are skipped and reported, and the evaluation goes on.
    {"5x", 1, 1, 2, 0, 5, ": \"x\" isn't an expression - "},
    {"1+", 1, 1, 1, 0, 1, ": \"\" isn't an expression - "},
    {"(", 1, 1, 1, 0, 0, ": \"\" isn't an expression - "},
    {"2*", 24, 1, 1, 0, 0, ": \"\" isn't an expression - "},
    // Empty texts and blanks.
    {"", 1, 1, 0, 0, 0, ""},
    {" \t ", 1, 1, 0, 0, 0, ""},
    {"1 \t+2", 1, 1, 2, 0, 1, ""},
};

TEST(Evalargs, EvaluatesEachCaseOfTheTable)
{
    for (const Expect &c : Cases) {
        Session r;
        Seeknum(r.m, "ab", 5, 1);
        Seeknum(r.m, "c", -2, 1);
        Numargs a;
        int ok = Evalargs(r.m, c.text, c.unit, &a);
        std::string err = r.Err();
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ok, c.ok);
        if (c.message[0])
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        if (!ok) continue;
        ASSERT_EQ(a.n, c.n);
        if (c.n == 0) continue;
        EXPECT_EQ(a.arg[0].sign, c.sign);
        EXPECT_NEAR(a.arg[0].value, c.value, 1e-9);
        EXPECT_NEAR(a.arg[0].signedvalue, c.sign == '-' ? -c.value : c.value, 1e-9);
    }
}

TEST(Evalargs, TakesNoTextAsNoArguments)
{
    Session r;
    Numargs a;
    a.n = 7;
    EXPECT_EQ(Evalargs(r.m, nullptr, 1, &a), 1);
    EXPECT_EQ(a.n, 0);
}

TEST(Evalargs, KeepsTheSignAndValueOfEveryArgument)
{
    Session r;
    Numargs a;
    ASSERT_EQ(Evalargs(r.m, "8 +8 -2i 5x", 24, &a), 1);
    ASSERT_EQ(a.n, 5);
    const char signs[] = {0, '+', '-', 0, 0};
    const double values[] = {192, 192, 480, 120, 0};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(a.arg[k].sign, signs[k]) << k;
        EXPECT_DOUBLE_EQ(a.arg[k].value, values[k]) << k;
    }
    EXPECT_DOUBLE_EQ(a.arg[2].signedvalue, -480);
}

TEST(Evalargs, AcceptsTwentyFiveNestedParenthesesButNotTwentySix)
{
    Session r;
    Numargs a;
    std::string ok = Repeat("(", 25) + "1" + Repeat(")", 25);
    ASSERT_EQ(Evalargs(r.m, ok.c_str(), 1, &a), 1);
    ASSERT_EQ(a.n, 1);
    EXPECT_DOUBLE_EQ(a.arg[0].value, 1);
    EXPECT_EQ(r.Err(), "");

    std::string over = Repeat("(", 26) + "1" + Repeat(")", 26);
    EXPECT_EQ(Evalargs(r.m, over.c_str(), 1, &a), 0);
    EXPECT_NE(r.Err().find(": expression stack overflow - "), std::string::npos);
}

TEST(Evalargs, AcceptsThirtyArgumentsButNotThirtyOne)
{
    Session r;
    Numargs a;
    std::string thirty = Repeat("1 ", 29) + "2";
    ASSERT_EQ(Evalargs(r.m, thirty.c_str(), 1, &a), 1);
    ASSERT_EQ(a.n, 30);
    EXPECT_DOUBLE_EQ(a.arg[29].value, 2);
    EXPECT_EQ(r.Err(), "");

    std::string more = Repeat("1 ", 31);
    EXPECT_EQ(Evalargs(r.m, more.c_str(), 1, &a), 0);
    EXPECT_NE(r.Err().find(": at expression limit of 30 - "), std::string::npos);
}

TEST(Evalargs, ReportsALongStrayTextWithoutOverflowing)
{
    Session r;
    Numargs a;
    std::string text = "1+" + Repeat("x", 5000);
    EXPECT_EQ(Evalargs(r.m, text.c_str(), 1, &a), 0); // every x is an argument of its own
    std::string err = r.Err();
    EXPECT_EQ(err.compare(0, 22, "morl: ((null), 0): \"xx"), 0) << err.substr(0, 80);
    EXPECT_NE(err.find(": at expression limit of 30 - "), std::string::npos);
}

} // namespace
