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

// One row of the table. Only the first argument's sign and value are compared, later ones are
// merely counted, and for an abandoned request the fields after ok are not looked at except
// message.
struct Expect {
    const char *claim;
    const char *text;
    // Factor for a number without an indicator: with 24, "2*3" is 48 * 72 = 3456, as both terms
    // are scaled before they are multiplied.
    double unit;
    int ok;              // 1: evaluated, 0: abandoned
    int n;               // arguments
    char sign;           // of the first argument
    // The size without the leading sign, so "-(1+2)*2" has 6 here and '-' in sign.
    double value;        // of the first argument
    // Only a part of the report, because the location stands before it and the input line after
    // it.
    const char *message; // the report, or "" for none
};

// Evaluation goes strictly from left to right, so "1+2*3" is 3 * 3 = 9. A leading sign is set
// aside first: "-7%2" is 7 % 2 = 1 with the sign '-', whereas "0-7%2" is -7 % 2 = -1. The rows
// with registers need ab and c as the test sets them up.
const Expect Cases[] = {
    {"operators have no precedence", "1+2*3", 1, 1, 1, 0, 9, ""},
    {"parentheses group", "1+(2*3)", 1, 1, 1, 0, 7, ""},
    {"a leading sign is the argument's, not the expression's", "-(1+2)*2", 1, 1, 1, '-', 6, ""},
    {"every term is scaled on its own", "2*3", 24, 1, 1, 0, 2 * 24 * 3 * 24, ""},
    {"a parenthesised value takes the indicator behind it", "(1+2)i", 1, 1, 1, 0, 720, ""},
    {"a parenthesised value without an indicator is in u", "(1+2)", 24, 1, 1, 0, 72, ""},
    {"an inch is 240 whatever the default unit", "1i", 24, 1, 1, 0, 240, ""},
    {"a number may begin with its point", ".5i", 1, 1, 1, 0, 120, ""},
    {"v is the line unit", "2v", 1, 1, 1, 0, 80, ""},
    {"c is a centimetre", "1c", 1, 1, 1, 0, 240 / 2.54, ""},
    {"a further point starts the fraction places again", "1.5.5", 1, 1, 1, 0, 2, ""},
    {"six fraction places are kept", "0.000005", 1, 1, 1, 0, 0.000005, ""},
    {"division is on integers", "7/2", 1, 1, 1, 0, 3, ""},
    {"the remainder is of the value without its sign", "-7%2", 1, 1, 1, '-', 1, ""},
    {"the remainder keeps the sign of a negative value", "0-7%2", 1, 1, 1, 0, -1, ""},
    {"division is on 16-bit values", "70000/1", 1, 1, 1, 0, 70000 - 65536, ""},
    {"a divisor that truncates to 0 is a division by 0", "3/0.4", 1, 0, 0, 0, 0, ":div by 0 - "},
    {"a remainder by 0 is reported as such", "3%0", 1, 0, 0, 0, 0, ":mod by 0 - "},
    {"a register that is not there is 0", "\\n(xx", 1, 1, 1, 0, 0, ""},
    {"a register of a two-character name is its value", "\\n(ab+1", 1, 1, 1, 0, 6, ""},
    {"a register of a one-character name is its value", "\\nc*2", 1, 1, 1, 0, -4, ""},
    {"a register name cut off by the end is 0", "\\n(", 1, 1, 1, 0, 0, ""},
    {"\\w is the width of its text in the width unit", "\\w'abc'", 1, 1, 1, 0, 72, ""},
    {"\\w without its closing delimiter runs to the end", "\\w'abc", 1, 1, 1, 0, 72, ""},
    {"\\w at the end of the text is 0", "\\w", 1, 1, 1, 0, 0, ""},
    {"\\w counts the bytes of its text, escapes and all", "\\w'a\\fBb'+1", 1, 1, 1, 0, 5 * 24 + 1,
     ""},
    {"another escape is 0, and the characters after it are read as more arguments", "\\q3", 1, 1, 3,
     0, 0, ": \"q3\" isn't an expression - "},
    {"a closing parenthesis without an open one abandons the request", "1)", 1, 0, 0, 0, 0,
     ": expression stack underflow - "},
    {"a lone closing parenthesis is not an operator", ")", 1, 1, 1, 0, 0,
     ": \")\" isn't an expression - "},
    {"a stray character is reported and the evaluation goes on", "5x", 1, 1, 2, 0, 5,
     ": \"x\" isn't an expression - "},
    {"a missing last term is reported as the empty rest", "1+", 1, 1, 1, 0, 1,
     ": \"\" isn't an expression - "},
    {"an open parenthesis with nothing after it reports the missing term", "(", 1, 1, 1, 0, 0,
     ": \"\" isn't an expression - "},
    {"a missing factor is 0", "2*", 24, 1, 1, 0, 0, ": \"\" isn't an expression - "},
    {"an empty text has no arguments", "", 1, 1, 0, 0, 0, ""},
    {"blanks and tabs alone have no arguments", " \t ", 1, 1, 0, 0, 0, ""},
    {"blanks and tabs separate arguments", "1 \t+2", 1, 1, 2, 0, 1, ""},
};

TEST(Evalargs, EvaluatesEachCaseOfTheTable)
{
    for (const Expect &c : Cases) {
        Session r;
        // These registers serve the rows that read them: "\n(ab+1" gives 6 and "\nc*2" gives -4. A
        // new run for each row means they must be made anew each time.
        Seeknum(r.m, "ab", 5, 1);
        Seeknum(r.m, "c", -2, 1);
        Numargs a;
        int ok = Evalargs(r.m, c.text, c.unit, &a);
        // Fetched before the checks so that a failing one can show the text.
        std::string err = r.Err();
        // Stays in force to the end of this pass of the loop, so every failure below names its
        // row.
        SCOPED_TRACE(std::string(c.claim) + ": " + c.text);
        EXPECT_EQ(ok, c.ok);
        // A row without a message demands complete silence, not merely the absence of a known
        // report.
        if (c.message[0])
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        if (!ok) continue;
        // Stops the test on a wrong count, since arg[0] is read next and may not have been filled.
        ASSERT_EQ(a.n, c.n);
        if (c.n == 0) continue;
        EXPECT_EQ(a.arg[0].sign, c.sign);
        // A tolerance is needed for values such as 240 / 2.54, but it must stay well below the
        // 0.000005 that one row expects.
        EXPECT_NEAR(a.arg[0].value, c.value, 1e-9);
        EXPECT_NEAR(a.arg[0].signedvalue, c.sign == '-' ? -c.value : c.value, 1e-9);
    }
}

TEST(Evalargs, TakesNoTextAsNoArguments)
{
    Session r;
    Numargs a;
    // Starts from a wrong count, so that the 0 can only come from the call.
    a.n = 7;
    EXPECT_EQ(Evalargs(r.m, nullptr, 1, &a), 1);
    EXPECT_EQ(a.n, 0);
}

TEST(Evalargs, KeepsTheSignAndValueOfEveryArgument)
{
    Session r;
    Numargs a;
    // Four words give five arguments, because the stray x in "5x" becomes one of its own with the
    // value 0. Plain numbers are multiplied by 24, so 8 is 192 and 5 is 120, while -2i uses the
    // inch and has the value 480 and the signed value -480.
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

    // One level more abandons the whole request, although the parentheses balance.
    std::string over = Repeat("(", 26) + "1" + Repeat(")", 26);
    EXPECT_EQ(Evalargs(r.m, over.c_str(), 1, &a), 0);
    EXPECT_NE(r.Err().find(": expression stack overflow - "), std::string::npos);
}

TEST(Evalargs, AcceptsThirtyArgumentsButNotThirtyOne)
{
    Session r;
    Numargs a;
    // The last number differs from the rest, which shows that the thirtieth slot holds the
    // thirtieth argument.
    std::string thirty = Repeat("1 ", 29) + "2";
    ASSERT_EQ(Evalargs(r.m, thirty.c_str(), 1, &a), 1);
    ASSERT_EQ(a.n, 30);
    EXPECT_DOUBLE_EQ(a.arg[29].value, 2);
    EXPECT_EQ(r.Err(), "");

    // Going over the limit is an error with a report; the surplus is not quietly dropped.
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
