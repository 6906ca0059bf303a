// The pattern compiler and matcher: failures and their reasons, node programs, hints, matches.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "morl/driver/driver.h"
#include "morl/regex/regex.h"

namespace
{

// Keep is installed as a plain function and gets nothing but the reason, so the reasons gather at
// file scope where Keep and the tests both reach them. The fixture clears them before each of its
// tests, and some tests clear them again between steps.
std::vector<std::string> reasons;

// The engine calls this through the hook set in SetUp. The reason is stored as a std::string, so
// the tests compare its text later and do not depend on how long the engine keeps the characters.
void Keep(const char *reason)
{
    reasons.push_back(reason);
}

// Collects every reason the engine reports while a test runs.
class Regex : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Reasons left by an earlier test would spoil the checks that count them or expect none.
        reasons.clear();
        Setreghook(Keep);
    }
    void TearDown() override
    {
        // Takes Keep out again, so that patterns compiled or matched by tests outside this fixture
        // add nothing to the list.
        Setreghook(nullptr);
    }
};

// The opcodes of a program in the order they lie in Code, operands in parentheses.
std::string Dump(const Patprog *p)
{
    // Indexed by opcode, so the order is that of the numbers 0 to 11 in the programs: Finish is 0,
    // Alt 6, Literal 8, Repeat1 11. An opcode that changes its number has to move here too.
    static const char *const names[] = {"Finish",  "Linestart", "Lineend", "Anychar",
                                        "Inset",   "Notinset",  "Alt",     "Loopback",
                                        "Literal", "Empty",     "Repeat0", "Repeat1"};
    const unsigned char *code = p->Code;
    // Code[0] holds the magic byte 156, so the first node begins at 1.
    size_t at = 1;
    std::string out;
    // Nodes lie one after the other; the program ends with its only Finish.
    for (int op = -1; op != 0;) {
        // The walk starts with op at -1, which is no opcode, so that even a program whose first
        // node is Finish is read once. Finish itself is still written out before the loop ends.
        op = code[at];
        if (!out.empty()) out += ' ';
        if (op < 12) {
            // The remaining opcodes carry the group number in their last digit: 21 is Groupstart1
            // and 31 is Groupend1. Whatever falls outside both ranges tested here is written as a
            // Groupend.
            out += names[op];
        } else if (op > 20 && op < 30) {
            out += "Groupstart";
            out += (char)('0' + op - 20);
        } else {
            out += "Groupend";
            out += (char)('0' + op - 30);
        }
        // Each node has a header of three bytes, the opcode and a distance of two bytes. The
        // distance is skipped, not followed, since the listing is in the order of storage and not
        // of control.
        at += 3;
        // Inset, Notinset and Literal are the nodes with a text behind the header. It ends with a
        // NUL, so the next node lies strlen + 1 bytes further on: Literal(ab) takes 3 + 3 bytes.
        if (op == 4 || op == 5 || op == 8) {
            const char *opnd = (const char *)code + at;
            out += '(';
            out += opnd;
            out += ')';
            at += strlen(opnd) + 1;
        }
    }
    return out;
}

// A pattern that must not compile, with the exact text of the one reason expected for it.
struct Failcase {
    const char *pattern;
    const char *reason;
};

// A refused pattern gives a null program and a single report, even where the compiler could find
// more to object to. The two last rows open a tenth group, one side by side and one nested; nine
// is the most that is taken.
TEST_F(Regex, RefusesBadPatternsWithOneReasonEach)
{
    const Failcase cases[] = {
        {"x**", "nested *?+"},
        {"a+?", "nested *?+"},
        {"+a", "?+* follows nothing"},
        {"a|*b", "?+* follows nothing"},
        {"(*a)", "?+* follows nothing"},
        {"(a", "unmatched ()"},
        {"((a)", "unmatched ()"},
        {"a)", "unmatched ()"},
        {"[a", "unmatched []"},
        {"[]", "unmatched []"},  // the "]" right after "[" is a member
        {"[^]", "unmatched []"}, // and right after "[^"
        {"[z-a]", "invalid [] range"},
        {"[a-c-b]", "invalid [] range"}, // a second range goes on from c
        {"(a*)*", "*+ operand could be empty"},
        {"(a|)+", "*+ operand could be empty"},
        {"^*", "*+ operand could be empty"},
        {"$+", "*+ operand could be empty"},
        {"a\\", "trailing \\"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "too many ()"},
        {"((((((((((a))))))))))", "too many ()"},
    };
    for (const Failcase &c : cases) {
        // Without this the count below would include the reasons of the rows before.
        reasons.clear();
        EXPECT_EQ(regcomp(c.pattern), nullptr) << c.pattern;
        ASSERT_EQ(reasons.size(), 1u) << c.pattern;
        // One side is a std::string, so this compares the characters and not two pointers.
        EXPECT_EQ(reasons[0], c.reason) << c.pattern;
    }
    // The list still holds the reason of the last row, which is why the next check looks at the
    // last entry and not at the count.
    EXPECT_EQ(regcomp(nullptr), nullptr);
    EXPECT_EQ(reasons.back(), "NULL argument");
}

// These are the accepted neighbours of refused patterns. "(a*)?" compiles where "(a*)*" does not,
// because an optional operand may be empty; nine groups pass where ten fail; a "]" placed first in
// a set is a member, so "[]a]" is closed by the second one.
TEST_F(Regex, CompilesPatternsAtTheEdgeOfTheSyntax)
{
    const char *const good[] = {
        "(a*)?",
        "(a)(b)(c)(d)(e)(f)(g)(h)(i)",
        "(((((((((a)))))))))",
        "",
        "a|",
        "|",
        "()",
        "[]a]",
        "[^]a]",
        "[a-]",
        "[-a]",
        "^?",
        "a\\*",
    };
    for (const char *p : good) {
        EXPECT_NE(regcomp(p), nullptr) << p;
    }
    // Checked once after the loop: not one of the accepted patterns may have caused a report.
    EXPECT_TRUE(reasons.empty());
}

TEST_F(Regex, RefusesAProgramOf32767BytesAndTakesOneByteLess)
{
    // The magic byte, Alt, Literal with its NUL, Finish: 11 bytes besides the characters.
    std::string fits(REGMAXSIZE - 1 - 11, 'x');
    // One character more than fits. The 11 fixed bytes are 1 for the magic byte, 3 each for the
    // headers of Alt, Literal and Finish, and 1 for the NUL, so this program would take exactly
    // REGMAXSIZE bytes and the other one takes REGMAXSIZE - 1.
    std::string big(REGMAXSIZE - 11, 'x');
    Patprog *p = regcomp(fits.c_str());
    ASSERT_NE(p, nullptr);
    // The distance from the Alt to the Finish needs both bytes, high byte first.
    int dist = (int)fits.size() + 7;
    // Code[1] is the opcode of the Alt, so its distance lies in bytes 2 and 3. With n characters
    // the Finish stands at 1 + 3 + 3 + n + 1 = n + 8, which is n + 7 from the Alt at 1.
    EXPECT_EQ(p->Code[2], dist >> 8);
    EXPECT_EQ(p->Code[3], dist & 0xff);
    // The match can only begin at offset 2, so the longest program is also run past a start that
    // fails.
    EXPECT_TRUE(Patmatch(p, ("ab" + fits).c_str()));
    EXPECT_EQ(regcomp(big.c_str()), nullptr);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], "regexp too big");
    // A set that spans all bytes makes a big program from a short text.
    std::string sets;
    // A range is stored as its members. Each set of five pattern characters becomes 3 + 255 + 1 =
    // 259 bytes, so 130 sets need 33670 bytes from a text of 650.
    for (int i = 0; i < 130; i++)
        sets += "[\x01-\xff]";
    EXPECT_EQ(regcomp(sets.c_str()), nullptr);
    EXPECT_EQ(reasons.back(), "regexp too big");
}

// Pins the stored bytes of a small program, where each distance counts from the node's own opcode.
// Alt at 1 leads 16 on to the Finish at 17, Literal(a) at 4 leads 5 on to the Repeat1 at 9, and
// Repeat1 leads 8 on to 17. The Literal(b) at 12 is the operand of the repeat and has no
// successor, hence its distance 0.
TEST_F(Regex, EmitsNodesWithForwardDistancesHighByteFirst)
{
    Patprog *p = regcomp("ab+");
    ASSERT_NE(p, nullptr);
    const unsigned char want[] = {156, 6, 0, 16, 8, 0,   5, 'a', 0, 11,
                                  0,   8, 8, 0,  0, 'b', 0, 0,   0, 0};
    EXPECT_EQ(0, memcmp(p->Code, want, sizeof want));
}

// Repeating a group needs a node that leads back. The Loopback at 22 holds 18, which is
// subtracted: 22 - 18 = 4 is the Alt named A1, where the next round begins. That Alt leads 21 on
// to A2 at 25, whose Empty is the way out, to the Finish at 31.
TEST_F(Regex, LoopsBackwardOverARepeatedGroup)
{
    Patprog *p = regcomp("(ab)*");
    ASSERT_NE(p, nullptr);
    // Alt | A1 Groupstart1 Alt Literal(ab) Groupend1 Loopback->A1 A2 Empty | Finish
    const unsigned char want[] = {156, 6, 0,  30, 6, 0, 21, 21, 0, 3, 6, 0, 9, 8, 0, 6, 'a',
                                  'b', 0, 31, 0,  3, 7, 0,  18, 6, 0, 3, 9, 0, 3, 0, 0, 0};
    EXPECT_EQ(0, memcmp(p->Code, want, sizeof want));
}

// A pattern and the listing that Dump must give for its program.
struct Shapecase {
    const char *pattern;
    const char *nodes;
};

// A repeat binds to the last character only, so "abc*" splits its literal into ab and c. Single
// characters and sets get a Repeat node, a repeated group gets Loopback, and "?" becomes a choice
// between its operand and Empty. In a set a backslash is an ordinary member, and in "[a-c-e]" the
// second range goes on from c, which gives abcde.
TEST_F(Regex, ShapesEachConstructAsItsNodes)
{
    const Shapecase cases[] = {
        {"ab+", "Alt Literal(a) Repeat1 Literal(b) Finish"},
        {"abc*", "Alt Literal(ab) Repeat0 Literal(c) Finish"},
        {"abc?d", "Alt Literal(ab) Alt Literal(c) Alt Empty Literal(d) Finish"},
        {"[a-c]+", "Alt Repeat1 Inset(abc) Finish"},
        {".*", "Alt Repeat0 Anychar Finish"},
        {"\\.*", "Alt Repeat0 Literal(.) Finish"},
        {"[^x]*", "Alt Repeat0 Notinset(x) Finish"},
        {"(a|b)+", "Alt Groupstart1 Alt Literal(a) Alt Literal(b) Groupend1 Alt Loopback Alt "
                   "Empty Finish"},
        {"a|", "Alt Literal(a) Alt Empty Finish"},
        {"^$", "Alt Linestart Lineend Finish"},
        {"[a-c-e]", "Alt Inset(abcde) Finish"},
        {"[]-a]", "Alt Inset(]^_`a) Finish"},
        {"[--/]", "Alt Inset(-./) Finish"},
        {"[a-]", "Alt Inset(a-) Finish"},
        {"[x-x]", "Alt Inset(x) Finish"},
        {"[\\n]", "Alt Inset(\\n) Finish"},
        {"[^]]", "Alt Notinset(]) Finish"},
    };
    for (const Shapecase &c : cases) {
        Patprog *p = regcomp(c.pattern);
        // Dump reads through the pointer, so a pattern that fails to compile has to end the test
        // here.
        ASSERT_NE(p, nullptr) << c.pattern;
        EXPECT_EQ(Dump(p), c.nodes) << c.pattern;
    }
}

// The hints expected beside a program: a firstchar of 0 stands for no known first character, and
// anchored for a match that can begin only at the start of the subject.
struct Hintcase {
    const char *pattern;
    char firstchar;
    bool anchored;
    const char *muststr; // null for none
};

// A hint may be given only if it holds for every possible match. "ab*" must begin with a, but "a*"
// can match nothing at all and so has no first character. With alternatives, as in "a|b", no
// single hint covers both. In these rows a required text appears only where there is neither a
// first character nor an anchor.
TEST_F(Regex, ChoosesTheSearchHints)
{
    const Hintcase cases[] = {
        {"\\\\\\$[0-9]", '\\', false, nullptr},
        {"^[ \t]*$", 0, true, nullptr},
        {",fP", ',', false, nullptr},
        {"a*", 0, false, nullptr},
        {"ab*", 'a', false, nullptr},
        {"x*abc", 0, false, "abc"},
        {"a*bc.de", 0, false, "de"},  // equal lengths: the later one
        {"a*bcd.e", 0, false, "bcd"}, // the longest
        {"a?b", 0, false, "b"},
        {"(ab)*cd", 0, false, "cd"},
        {"(a*b)c", 0, false, "c"}, // nothing inside a group
        {"^a|^b", 0, false, nullptr},
        {"a|b", 0, false, nullptr},
        {"[.!?:][]\\)'\\\"\\*]*$", 0, false, nullptr},
    };
    for (const Hintcase &c : cases) {
        Patprog *p = regcomp(c.pattern);
        ASSERT_NE(p, nullptr) << c.pattern;
        EXPECT_EQ(p->Firstchar, c.firstchar) << c.pattern;
        // Anchored is taken as a truth value, so its exact number does not matter.
        EXPECT_EQ(p->Anchored != 0, c.anchored) << c.pattern;
        if (!c.muststr) {
            EXPECT_EQ(p->Muststr, nullptr) << c.pattern;
            // Leaves the row here, because the checks below read through Muststr.
            continue;
        }
        ASSERT_NE(p->Muststr, nullptr) << c.pattern;
        // The text is taken by its length Mustlen, so the field and the pointer are checked
        // together.
        EXPECT_EQ(std::string(p->Muststr, p->Mustlen), c.muststr) << c.pattern;
        EXPECT_TRUE((const unsigned char *)p->Muststr > p->Code) << c.pattern;
    }
}

// A span of the subject as [start, end), or -1 for a null entry.
struct Span {
    // Offsets counted from the start of the subject; an end equal to the start is an empty match.
    int start, end;
};

// One search and its outcome. The spans of a row with found false are placeholders that are not
// compared.
struct Matchcase {
    const char *pattern;
    const char *subject;
    bool found;
    Span whole;
    Span groups[3]; // groups 1 to 3; {-1, -1} for null
};

const Span none = {-1, -1};

// Alternatives are tried in order and the first that lets the whole pattern succeed wins, not the
// longest: "a|ab" on "abc" gives [0, 1). In "(a|ab)c" the a is not followed by c, so the matcher
// goes back and takes ab. A repeated group keeps its last round, [2, 4) for "(ab)*" on "ababx",
// and a group that took no part stays null.
TEST_F(Regex, FindsTheLeftmostMatchAndTheFirstWorkingAlternative)
{
    const Matchcase cases[] = {
        {"b+", "abbbcbb", true, {1, 4}, {none, none, none}},
        {"abc", "abd abc", true, {4, 7}, {none, none, none}},
        {"ab", "aab", true, {1, 3}, {none, none, none}}, // a later Firstchar
        {"a|ab", "abc", true, {0, 1}, {none, none, none}},
        {"[^a]b|.c", "aac", true, {1, 3}, {none, none, none}},
        {"x|[0-9]+", "ab12", true, {2, 4}, {none, none, none}},
        {"x|[0-9]+", "ab", false, {0, 0}, {none, none, none}},
        {"x|[0-9]+", "abx", true, {2, 3}, {none, none, none}},
        {"(a|ab)c", "abc", true, {0, 3}, {{0, 2}, none, none}},
        {"(ab)*", "ababx", true, {0, 4}, {{2, 4}, none, none}},
        {"(a|b)*c", "abbac", true, {0, 5}, {{3, 4}, none, none}},
        {"(ab)+c", "ababc", true, {0, 5}, {{2, 4}, none, none}},
        {"(ab)+c", "abx", false, {0, 0}, {none, none, none}},
        {"(a)|(b)", "b", true, {0, 1}, {none, {0, 1}, none}},
        {"((a)(b))", "xab", true, {1, 3}, {{1, 3}, {1, 2}, {2, 3}}},
        {"(a)?b", "b", true, {0, 1}, {none, none, none}},
        {"(a*)?x", "aax", true, {0, 3}, {{0, 2}, none, none}},
        {"a*", "bbb", true, {0, 0}, {none, none, none}},
        {"a*", "", true, {0, 0}, {none, none, none}},
        {"", "abc", true, {0, 0}, {none, none, none}},
        {"a|", "b", true, {0, 0}, {none, none, none}},
        {"$", "abc", true, {3, 3}, {none, none, none}},
        {"a^b", "ab", false, {0, 0}, {none, none, none}},
        {"(^a|b)c", "xac bc", true, {4, 6}, {{4, 5}, none, none}},
        {"a*ab", "aaab", true, {0, 4}, {none, none, none}},
        {"a.*b", "axbyb", true, {0, 5}, {none, none, none}},
        {"[0-9]*5", "12345", true, {0, 5}, {none, none, none}},
        {"x*abc", "zzabc", true, {2, 5}, {none, none, none}},
        {"x*abc", "abd ab", false, {0, 0}, {none, none, none}},
        {".", "", false, {0, 0}, {none, none, none}},
        {"x[^a]", "x", false, {0, 0}, {none, none, none}},
        {"x[^a]*$", "xbc", true, {0, 3}, {none, none, none}},
        {"\\.", "a.b", true, {1, 2}, {none, none, none}},
        {"\\*+", "a**", true, {1, 3}, {none, none, none}},
        {"\xe9+", "caf\xe9\xe9", true, {3, 5}, {none, none, none}},
        {"[\x80-\xff]", "ab\xc3", true, {2, 3}, {none, none, none}},
        {"[a-z]", "\xe1", false, {0, 0}, {none, none, none}},
        {"^\\.(i[ef]|el)", ".el x", true, {0, 3}, {{1, 3}, none, none}},
    };
    for (const Matchcase &c : cases) {
        Patprog *p = regcomp(c.pattern);
        ASSERT_NE(p, nullptr) << c.pattern;
        const char *s = c.subject;
        // The result is exactly 1 or 0, not just some value other than 0.
        ASSERT_EQ(Patmatch(p, s), c.found ? 1 : 0) << c.pattern << " on " << s;
        if (!c.found) continue;
        EXPECT_EQ(p->Matchstart[0] - s, c.whole.start) << c.pattern << " on " << s;
        EXPECT_EQ(p->Matchend[0] - s, c.whole.end) << c.pattern << " on " << s;
        for (int g = 1; g <= 3; g++) {
            Span want = c.groups[g - 1];
            // A negative start asks for null in both arrays; an empty group would instead have two
            // equal pointers.
            if (want.start < 0) {
                EXPECT_EQ(p->Matchstart[g], nullptr) << c.pattern << " group " << g;
                EXPECT_EQ(p->Matchend[g], nullptr) << c.pattern << " group " << g;
                continue;
            }
            // Both pointers must be set before the offsets are worked out from them.
            ASSERT_NE(p->Matchstart[g], nullptr) << c.pattern << " group " << g;
            ASSERT_NE(p->Matchend[g], nullptr) << c.pattern << " group " << g;
            EXPECT_EQ(p->Matchstart[g] - s, want.start) << c.pattern << " group " << g;
            EXPECT_EQ(p->Matchend[g] - s, want.end) << c.pattern << " group " << g;
        }
        // No pattern here has more than three groups, so the entries from 4 on must be null.
        for (int g = 4; g < NGROUPS; g++) {
            EXPECT_EQ(p->Matchstart[g], nullptr) << c.pattern << " group " << g;
        }
    }
    // A search that finds nothing is an ordinary answer and must not be reported as a failure.
    EXPECT_TRUE(reasons.empty());
}

// The positions are kept in the program itself, as pointers into the subject. A caller has to read
// them before the next call with the same program and while the subject still exists.
TEST_F(Regex, EachCallReplacesThePositionsOfTheLastOne)
{
    Patprog *p = regcomp("\\\\\\$[0-9]");
    ASSERT_NE(p, nullptr);
    const char *first = "x \\$1 y";
    const char *second = "\\$9";
    ASSERT_TRUE(Patmatch(p, first));
    // In "x \$1 y" the backslash is at offset 2 and the digit at 4, so the end, one past the
    // digit, is 5.
    EXPECT_EQ(p->Matchstart[0], first + 2);
    EXPECT_EQ(p->Matchend[0], first + 5);
    ASSERT_TRUE(Patmatch(p, second));
    EXPECT_EQ(p->Matchstart[0], second);
    EXPECT_EQ(p->Matchend[0], second + 3);
    // A call that finds nothing leaves no pointer into the subject of an earlier call.
    EXPECT_FALSE(Patmatch(p, "no reference"));
    EXPECT_EQ(p->Matchstart[0], nullptr);
    EXPECT_EQ(p->Matchend[0], nullptr);
}

// The pattern table, written out afresh; positions 6 and 7 hold real tabs.
const char *const table[NPATTERNS] = {
    "^\\.(i[ef]|el)",                        // PAT_COND
    "^\\.i[ef] !",                           // PAT_NEGATED
    "^\\.i[ef] !?\\\\n\\(\\.\\$[<=>][0-9] ", // PAT_ARGCOUNT
    "^\\.i[ef] !?'\\\\\\$[0-9]'[^']*' ",     // PAT_ARGTEXT
    "^\\.i[ef] !?[nt] ",                     // PAT_NT
    "\\\\\\$[0-9]",                          // PAT_ARGREF
    "^[ \t]*$",                              // PAT_BLANK
    "\\\\|\t|-|  ",                          // PAT_FULLSCAN
    "[.!?:][]\\)'\\\"\\*]*$",                // PAT_SENTENCE
    ",fP",                                   // PAT_TRAPFP
    ",tP",                                   // PAT_TRAPTP
    "^(ta|ll|ls|in|ti|po|ne|sp|pl|nr)",      // PAT_NUMERIC
    "^(ll|ls|in|ti|po|pl)",                  // PAT_PARM
    "[]\\)'\\\"\\*]",                        // PAT_CLOSE
    "^(LH|CH|RH|LF|CF|RF)",                  // PAT_TITLE
    "^\\.i[ef]",                             // PAT_NESTEDIF
};

// A line tried against one pattern of the table, chosen by its PAT_ index.
struct Tablecase {
    int pattern;
    const char *line;
    bool found;
};

// Near misses matter here as much as hits. In the PAT_ARGTEXT row ".if '\$1'a'b' x" the text
// between quotes cannot contain a quote, so it ends after a, where a blank is wanted and b is
// found. The missing blank after the condition is also what makes ".if n" fail for PAT_NT.
TEST_F(Regex, ClassifiesLinesWithEachPatternOfTheTable)
{
    const Tablecase cases[] = {
        {PAT_COND, ".if n .sp", true},
        {PAT_COND, ".ie t x", true},
        {PAT_COND, ".el .br", true},
        {PAT_COND, " .if n", false},
        {PAT_COND, ".ix", false},
        {PAT_COND, ".e", false},
        {PAT_COND, "x.if", false},
        {PAT_NEGATED, ".if !n .sp", true},
        {PAT_NEGATED, ".ie !'a'b' x", true},
        {PAT_NEGATED, ".if n .sp", false},
        {PAT_NEGATED, ".el !x", false},
        {PAT_ARGCOUNT, ".if \\n(.$>2 text", true},
        {PAT_ARGCOUNT, ".ie !\\n(.$=0 .tm none", true},
        {PAT_ARGCOUNT, ".if \\n(.$<9 x", true},
        {PAT_ARGCOUNT, ".if \\n(.$>2x", false},
        {PAT_ARGCOUNT, ".if \\n(.$>a x", false},
        {PAT_ARGCOUNT, ".if n(.$>2 x", false},
        {PAT_ARGTEXT, ".if '\\$1'yes' .tm y", true},
        {PAT_ARGTEXT, ".ie !'\\$2'' .tm empty", true},
        {PAT_ARGTEXT, ".if '\\$1'a'b' x", false},
        {PAT_ARGTEXT, ".if '$1'a' x", false},
        {PAT_ARGTEXT, ".if '\\$x'a' x", false},
        {PAT_NT, ".if n .sp", true},
        {PAT_NT, ".ie !t x", true},
        {PAT_NT, ".if x .sp", false},
        {PAT_NT, ".if n", false},
        {PAT_ARGREF, "see \\$1 here", true},
        {PAT_ARGREF, "\\$9", true},
        {PAT_ARGREF, "$1 and \\$x", false},
        {PAT_BLANK, "", true},
        {PAT_BLANK, "    ", true},
        {PAT_BLANK, " \t \t", true},
        {PAT_BLANK, " a ", false},
        {PAT_BLANK, "a", false},
        {PAT_FULLSCAN, "a\\fBb", true},
        {PAT_FULLSCAN, "a\tb", true},
        {PAT_FULLSCAN, "well-known", true},
        {PAT_FULLSCAN, "two  blanks", true},
        {PAT_FULLSCAN, "ends in a backslash\\", true},
        {PAT_FULLSCAN, "plain words, one blank each.", false},
        {PAT_SENTENCE, "end.", true},
        {PAT_SENTENCE, "end.)", true},
        {PAT_SENTENCE, "Really?\"", true},
        {PAT_SENTENCE, "list:", true},
        {PAT_SENTENCE, "x.]'*", true},
        {PAT_SENTENCE, "end.\\", true}, // the backslashes of the set are members
        {PAT_SENTENCE, "end. ", false},
        {PAT_SENTENCE, "e.g. more", false},
        {PAT_SENTENCE, "end.)x", false},
        {PAT_SENTENCE, "end", false},
        {PAT_TRAPFP, "1,fP", true},
        {PAT_TRAPFP, "1,tP", false},
        {PAT_TRAPTP, "1,tP", true},
        {PAT_TRAPTP, ",fp", false},
        {PAT_NUMERIC, "ll 6.5i", true},
        {PAT_NUMERIC, "sp", true},
        {PAT_NUMERIC, "nr a 1", true},
        {PAT_NUMERIC, "br", false},
        {PAT_NUMERIC, "xsp", false},
        {PAT_NUMERIC, "s", false},
        {PAT_PARM, "ti 3", true},
        {PAT_PARM, "sp 1", false},
        {PAT_PARM, "ta 8", false},
        {PAT_CLOSE, "word)", true},
        {PAT_CLOSE, "a]b", true},
        {PAT_CLOSE, "\"q", true},
        {PAT_CLOSE, "*", true},
        {PAT_CLOSE, "word.", false},
        {PAT_TITLE, "LH", true},
        {PAT_TITLE, "RFx", true},
        {PAT_TITLE, "xLH", false},
        {PAT_TITLE, "LG", false},
        {PAT_NESTEDIF, ".if", true},
        {PAT_NESTEDIF, ".ief", true},
        {PAT_NESTEDIF, ".el", false},
    };
    Patprog *progs[NPATTERNS];
    // Each pattern is compiled once and its program serves all its rows, so the rows also show
    // that one search does not disturb the next.
    for (int i = 0; i < NPATTERNS; i++) {
        progs[i] = regcomp(table[i]);
        ASSERT_NE(progs[i], nullptr) << i;
    }
    for (const Tablecase &c : cases) {
        EXPECT_EQ(Patmatch(progs[c.pattern], c.line), c.found ? 1 : 0)
            << "pattern " << c.pattern << " on \"" << c.line << "\"";
    }
    EXPECT_TRUE(reasons.empty());

    // The title pattern gives its group; the reference pattern its span.
    ASSERT_TRUE(Patmatch(progs[PAT_TITLE], "LHx"));
    // The title pattern is one group behind an anchor, so group 1 begins with the whole match. Its
    // length is 2 and leaves out the x of "LHx".
    EXPECT_EQ(progs[PAT_TITLE]->Matchstart[1], progs[PAT_TITLE]->Matchstart[0]);
    EXPECT_EQ(progs[PAT_TITLE]->Matchend[1] - progs[PAT_TITLE]->Matchstart[1], 2);
    const char *line = "xy\\$1z";
    ASSERT_TRUE(Patmatch(progs[PAT_ARGREF], line));
    EXPECT_EQ(progs[PAT_ARGREF]->Matchstart[0], line + 2);
    EXPECT_EQ(progs[PAT_ARGREF]->Matchend[0], line + 5);
}

// The classification above runs on the table of this file. This comparison is what carries its
// results over to the texts that the driver holds, so a change to a pattern has to be made in both
// places.
TEST(RegexTable, TheDriverHoldsTheSamePatternTexts)
{
    for (int i = 0; i < NPATTERNS; i++) {
        EXPECT_STREQ(Patterntext[i], table[i]) << i;
    }
}

TEST_F(Regex, GivesUpOnRunawayMatchesWithAReason)
{
    // Every way of splitting the a's between two equal alternatives: exponential.
    Patprog *p = regcomp("(a|a)*b");
    ASSERT_NE(p, nullptr);
    std::string runaway = std::string(60, 'a') + "cb";
    // The 0 comes from giving up, not from a subject without a match: the b at the end would match
    // by itself, with no round of the group. The search uses up its bound at the earlier starts
    // among the a's.
    EXPECT_EQ(Patmatch(p, runaway.c_str()), 0);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], "match too long");
    // Giving up leaves the positions null, as an ordinary miss does.
    EXPECT_EQ(p->Matchstart[0], nullptr);

    // A repeated group recurses per iteration: a very long subject must not exhaust the stack.
    reasons.clear();
    Patprog *q = regcomp("(ab)*$");
    ASSERT_NE(q, nullptr);
    std::string deep;
    for (int i = 0; i < 100000; i++)
        deep += "ab";
    // The 200000 characters do fit the pattern, so here too 0 means that the search was broken
    // off. A caller can tell this from a miss only by the reason.
    EXPECT_EQ(Patmatch(q, deep.c_str()), 0);
    // A single reason shows that the search ends at the first excess and does not run into it
    // again from each later start.
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], "match too deep");
    // The same with a counting repeat inside the group, which adds a frame per iteration.
    reasons.clear();
    Patprog *r = regcomp("(a*b)*$");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Patmatch(r, deep.c_str()), 0);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], "match too deep");

    // Lines of the longest length morl handles stay well inside both bounds.
    reasons.clear();
    std::string line = deep.substr(0, 512);
    ASSERT_TRUE(Patmatch(q, line.c_str()));
    // 512 characters are 256 rounds of the group, and the last of them begins at 510.
    EXPECT_EQ(q->Matchend[0] - q->Matchstart[0], 512);
    EXPECT_EQ(q->Matchstart[1] - line.c_str(), 510);
    Patprog *alts = regcomp("((a)|(b))*$");
    ASSERT_TRUE(Patmatch(alts, line.c_str()));
    // With no digit to find, the run of letters is given back one at a time from each start. For
    // 511 letters that is on the order of 130000 tries, which must stay within the bound.
    Patprog *quadratic = regcomp("[a-z]*[0-9]");
    std::string letters(511, 'q');
    EXPECT_FALSE(Patmatch(quadratic, letters.c_str()));
    // With no reason reported, the failed search just above is a true miss and not a search given
    // up.
    EXPECT_TRUE(reasons.empty());
}

// The matcher must refuse a bad call or a damaged program with 0 and a reason of its own for each
// kind of damage. The damage is done by writing into Code at the offsets where the nodes are known
// to lie.
TEST_F(Regex, ReportsBadCallsAndDamagedPrograms)
{
    EXPECT_EQ(Patmatch(nullptr, "x"), 0);
    EXPECT_EQ(reasons.back(), "NULL parameter");
    Patprog *p = regcomp("ab");
    EXPECT_EQ(Patmatch(p, nullptr), 0);
    EXPECT_EQ(reasons.back(), "NULL parameter");

    // Overwrites the magic byte, so the program is turned down whatever its nodes say.
    p->Code[0] = 0;
    EXPECT_EQ(Patmatch(p, "ab"), 0);
    EXPECT_EQ(reasons.back(), "corrupted program");

    // Alt at 1, Literal(ab) at 4, Finish at 10.
    p = regcomp("ab");
    p->Code[5] = p->Code[6] = 0; // the Literal leads nowhere
    EXPECT_EQ(Patmatch(p, "ab"), 0);
    EXPECT_EQ(reasons.back(), "corrupted pointers");

    // Compiled anew, because the program before it keeps its damage.
    p = regcomp("ab");
    // The opcode of the Finish becomes 15, which lies between the plain opcodes 0 to 11 and the
    // group opcodes from 21 on and so names no node. The matcher reaches it once ab has matched.
    p->Code[10] = 15;
    EXPECT_EQ(Patmatch(p, "ab"), 0);
    EXPECT_EQ(reasons.back(), "memory corruption");

    // Alt at 1, Repeat0 at 4 over the Literal at 7.
    p = regcomp("a*");
    // The operand of a repeat has to be a node that takes one character, which Empty does not.
    p->Code[7] = (unsigned char)Regop::Empty;
    EXPECT_EQ(Patmatch(p, "aa"), 0);
    EXPECT_EQ(reasons.back(), "internal foulup");
}

} // namespace
