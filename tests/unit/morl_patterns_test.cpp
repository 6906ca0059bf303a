// The fixed matchers of the pattern table against the engine, on generated subjects.
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "morl/driver/driver.h"
#include "morl/regex/regex.h"

namespace
{

// Pieces that the patterns look for, whole and cut short, and bytes around them: joined at
// random they make subjects that match each pattern often and miss it in every way.
const char *const Pieces[] = {
    ".",  ".i",     ".ie",  ".if",  ".el",  ".ie ", ".if ", ".el ",   "!",  " ",  "  ", "\t",
    "\\", "\\$",    "\\$1", "\\$0", "\\$9", "\\n",  "\\n(", "\\n(.$", "<",  "=",  ">",  "3",
    "'",  "'\\$2'", "abc",  "n",    "t",    "n ",   "t ",   "-",      ".",  "!",  "?",  ":",
    "]",  ")",      "\"",   "*",    ",",    ",f",   ",fP",  ",tP",    "P",  "ta", "ll", "ls",
    "in", "ti",     "po",   "ne",   "sp",   "pl",   "nr",   "LH",     "CH", "RH", "LF", "CF",
    "RF", "L",      "x",    "e",    "f",    "$",    "\x80", "(",
};

// The beginnings of the conditional forms, whole and cut short.
const char *const Heads[] = {
    ".if ",         ".ie !",         ".if !",
    ".ie",          ".if \\n(.$=2 ", ".ie !\\n(.$<9 ",
    ".if \\n(.$>",  ".if '\\$1'",    ".ie !'\\$3'ab' ",
    ".if '\\$1'' ", ".if n ",        ".ie !t ",
    ".el ",
};

std::string Subject(std::mt19937 &rng)
{
    std::string s;
    if (rng() % 2) s = Heads[rng() % (sizeof Heads / sizeof Heads[0])];
    int n = (int)(rng() % 8);
    for (int i = 0; i < n; i++)
        s += Pieces[rng() % (sizeof Pieces / sizeof Pieces[0])];
    return s;
}

TEST(Fixedpatterns, AnswerAsTheEngineOnGeneratedSubjects)
{
    Patprog *progs[NPATTERNS];
    for (int p = 0; p < NPATTERNS; p++) {
        progs[p] = regcomp(Patterntext[p]);
        ASSERT_NE(progs[p], nullptr) << Patterntext[p];
    }
    std::mt19937 rng(13);
    int found[NPATTERNS] = {}, missed[NPATTERNS] = {};
    for (int k = 0; k < 200000; k++) {
        std::string text = Subject(rng);
        const char *s = text.c_str();
        for (int p = 0; p < NPATTERNS; p++) {
            int engine = Patmatch(progs[p], s);
            ASSERT_EQ(Patternmatch(p, s), engine != 0)
                << "pattern " << p << " " << Patterntext[p] << " on \"" << text << "\"";
            (engine ? found : missed)[p]++;
        }
        // The one pattern whose match positions a caller reads.
        const char *ref = Fixed::Argref(s);
        if (ref) {
            ASSERT_EQ(ref, progs[PAT_ARGREF]->Matchstart[0]) << text;
            ASSERT_EQ(ref + 3, progs[PAT_ARGREF]->Matchend[0]) << text;
        }
    }
    // Subjects that never match, or always do, would prove nothing.
    for (int p = 0; p < NPATTERNS; p++) {
        EXPECT_GT(found[p], 100) << Patterntext[p];
        EXPECT_GT(missed[p], 100) << Patterntext[p];
    }
}

} // namespace
