// The requests: the commands they send to the output pass, the state they change, their reports.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "morl/morl.h"
#include "morl/pass2/internal.h"
#include "tests/unit/testrun.h"

namespace
{

// A fresh run whose output pass calls are traced, on a device of 10 characters and 6 lines
// to the inch with all three fonts defined, reading a document named doc.
struct Session : Testrun {
    Session(int pkgkind = PKG_NONE)
    {
        // Set before the first line is fed; some requests are known only when their package is
        // chosen.
        m->run.pkgkind = (int16_t)pkgkind;
        // The order counts: .ft refuses a font that is not defined yet, so the three .^f requests
        // come before it. R is therefore the current font at the start of each test.
        Feed(".^r dev 10 6\n.^f B\n.^f I\n.^f R\n.ft R");
        m->run.filename = Newstr(m, "doc");
        // The setup lines were counted too. Starting again from 0 gives the first line of a test
        // the number 1 in messages.
        m->run.lineno = 0;
        // Drops what the setup may have reported, so that Err returns only the messages of the
        // test.
        Drain(err);
        // Tracing begins last, so calls made by the setup do not show in Trace.
        m->out.Trace = trace;
    }
    // Hands every line to the interpretation pass, as the input pass would.
    void Feed(const char *lines)
    {
        const char *p = lines;
        while (*p) {
            // The last line needs no newline at its end; without one it runs to the end of the
            // text. An empty text feeds no line at all.
            const char *e = strchr(p, '\n');
            size_t n = e ? (size_t)(e - p) : strlen(p);
            // The pass works on the line buffer of the run, so each line is copied there first. A
            // line longer than the buffer is cut short.
            snprintf(m->run.inputline, sizeof m->run.inputline, "%.*s", (int)n, p);
            // Counted before the line is interpreted, so that a message names the line that caused
            // it.
            m->run.lineno++;
            pass2(m, m->run.inputline);
            p += n + (e ? 1 : 0);
        }
    }
    std::string Str(const char *name)
    {
        // Only the text comes back, so this is no test of whether the string exists; for that
        // tab.laststr has to be looked at after the search.
        return Seekstr(m, name, nullptr, 0);
    }
    int Num(const char *name)
    {
        int16_t i = Seeknum(m, name, 0, 0);
        // -99999 marks a missing register. It lies outside the 16-bit range, so it cannot be
        // mistaken for a value.
        return i < 0 ? -99999 : m->tab.nums[i].value;
    }
};

// Requests and the output pass calls they make, in the trace form len|word|sarg|narg.
struct Calls {
    // One row: the rule it shows, the lines fed, and what must come out. In the trace (none) is a
    // null string argument, while nothing between the bars is an empty one.
    const char *claim;
    const char *input;
    const char *trace;
    const char *err; // messages, each as ":text - line"
};

// Widths are in characters and heights in lines, at 10 and 6 to the inch. The .ll row runs 6i =
// 60, then +5 = 65, then back to 60, back to 65, and -1i = 55. A product multiplies scaled
// numbers: 2*3 is 48 * 72 = 3456 units, and 3456 / 24 = 144 characters. In the .sp row 2 gives two
// lines, 0.5 one, 0 and 0-2 none, and -1 one.
const Calls Commands[] = {
    {"the adjustment, page and break requests send their commands", ".ad\n.na\n.bp\n.br",
     "-1|both|(none)|0\n-1|left|(none)|0\n-2|need|(none)|999\n"
     "-2|flush|(none)|0\n",
     ""},
    {"the spacing and fill requests send their commands", ".ns\n.rs\n.fi\n.nf",
     "-1|nospace|(none)|0\n-1|yesspace|(none)|0\n-2|flush|(none)|0\n"
     "-2|flush|(none)|0\n",
     ""},
    {"a request is known by its first two letters", ".adjust\n.brx",
     "-1|both|(none)|0\n-2|flush|(none)|0\n", ""},
    {"the requests of no effect, a comment and the markers of the input pass do nothing",
     ".i0\n.lg 1\n.li\n.ps 10\n.vs 12\n.\\\" a comment\n.^d\n.^e\n.^x\n.^# 1 f\n.^= 3 f", "", ""},
    {"an unknown request, a lone dot, an unknown internal one and a package's request without the "
     "package are unknown commands",
     ".xx\n.\n.^\n.^z\n.lF\n.nH 1", "",
     ": unknown command - .xx\n: unknown command - .\n: unknown command - .^\n"
     ": unknown command - .^z\n: unknown command - .lF\n: unknown command - .nH 1\n"},
    {"a relative parameter is from the current value, none is the previous one",
     ".ll 6i\n.ll +5\n.ll\n.ll\n.ll -1i",
     "-2|linelen||60\n-2|linelen|+|65\n-2|linelen||60\n-2|linelen||65\n-2|linelen|-|55\n", ""},
    {"a relative temporary indent is not from the current value", ".ti 5\n.ti -3\n.ti +2",
     "-2|tempindent||5\n-2|tempindent|-|-3\n-2|tempindent|+|2\n", ""},
    {"the indent takes the width unit, a relative value, and none for the previous one",
     ".in +2\n.in 1.5i\n.in", "-2|indent|+|2\n-2|indent||15\n-2|indent||2\n", ""},
    {"the line spacing, page offset and page length", ".ls 2\n.po 1i\n.pl 66\n.pl 11i",
     "-2|vspace||2\n-2|pageoffset||10\n-2|pagelen||66\n"
     "-2|pagelen||66\n",
     ""},
    {"the argument may follow the request name directly", ".ll6i\n.ll 2*3",
     "-2|linelen||60\n-2|linelen||144\n", ""},
    {"arguments after the first are evaluated and their reports given", ".ll 1 2 x",
     "-2|linelen||1\n", ": \"x\" isn't an expression - .ll 1 2 x\n"},
    {"a sign without a value is a relative 0, and the missing term is reported", ".ll +",
     "-2|linelen|+|0\n", ": \"\" isn't an expression - .ll +\n"},
    {"a division by 0 or a stray parenthesis abandons the request", ".ll 3/0\n.ll 1)", "",
     ":div by 0 - .ll 3/0\n: expression stack underflow - .ll 1)\n"},
    {"a value past 16 bits keeps its low 16 bits", ".ll 70000u", "-2|linelen||2916\n", ""},
    {"space without an argument is one line", ".sp", "-2|space|(none)|0\n", ""},
    {"space rounds up from a hundredth of a line; a value below 0 is none, a leading sign ignored",
     ".sp 2\n.sp 0.5\n.sp 0\n.sp 0-2\n.sp -1",
     "-2|space|(none)|0\n-2|space|(none)|0\n-2|space|(none)|0\n-2|space|(none)|0\n", ""},
    {"an inch of space is six lines", ".sp 1i",
     "-2|space|(none)|0\n-2|space|(none)|0\n-2|space|(none)|0\n-2|space|(none)|0\n"
     "-2|space|(none)|0\n-2|space|(none)|0\n",
     ""},
    {"need rounds up from a hundredth of a line and is 0 without an argument",
     ".ne 3\n.ne\n.ne 1.01", "-2|need|(none)|3\n-2|need|(none)|0\n-2|need|(none)|2\n", ""},
    {"the initialisation request sets the first-page header or reports an unknown key",
     ".^b fh 1\n.^b fh\n.^b\n.^b XY 1\n.^b f", "-1|fph|(none)|1\n-1|fph|(none)|0\n",
     ": unknown initialization - .^b XY 1\n"
     ": unknown initialization - .^b f\n"},
    {"a font request without a blank and a known letter reports an unknown font",
     ".^f\n.^f \n.^f X\n.^fB", "",
     ": unknown font - .^f\n: unknown font - .^f \n"
     ": unknown font - .^f X\n: unknown font - .^fB\n"},
    {"a character definition needs a name and a width from 0 to 128",
     ".^c\n.^c em 129 --\n.^c em -1 --", "",
     ": bad character definition - .^c\n"
     ": bad character definition - .^c em 129 --\n"
     ": bad character definition - .^c em -1 --\n"},
    {"the resolution request needs two counts above 0", ".^r dev 0 6\n.^r dev 10\n.^r", "",
     ": bad cpi resolutions - .^r dev 0 6\n"
     ": bad cpi resolutions - .^r dev 10\n"
     ": bad cpi resolutions - .^r\n"},
    {"a title string goes on to the output pass only when asked and only for the six titles",
     ".ds LH left text\n.^b HF 1\n.ds LH left text\n.ds CF\n.ds LX no\n.ds L no\n.^b HF 0\n"
     ".ds RF no",
     "-1|LH|left text|0\n-1|CF||0\n", ""},
    {"the name requests report a missing name", ".ds\n.ds   \n.rm\n.rr", "",
     ": no name - .ds\n: no name - .ds   \n: no name - .rm\n"
     ": no name - .rr\n"},
    {"the diversion request breaks and switches the output", ".di\n.di x",
     "-2|flush|(none)|0\n-2|flush|(none)|0\n", ""},
    {"the message request reports the text after one blank, or directly after the name",
     ".tm hello there\n.tmnear\n.tm", "-3|doc|hello there|1\n-3|doc|near|2\n-3|doc||3\n",
     "morl: (doc, 1) hello there\nmorl: (doc, 2) near\nmorl: (doc, 3) \n"},
    {"a translation needs a blank after the request name", ".tr\n.trab\n.tr ab", "",
     ": unknown translation - .tr\n: unknown translation - .trab\n"},
    {"an unknown font letter, and a trap whose first argument is not 1, are refused",
     ".ft X\n.ftX\n.it 2 fP\n.it x", "",
     ": bad font code - .ft X\n: first .it arg must be 1 - "
     ".it 2 fP\n: first .it arg must be 1 - .it x\n"},
    {"removing what is not there, and a register request without a name, are reported",
     ".rm zz\n.rr zz\n.nr", "",
     ": no macro/string - .rm zz\n: no register - .rr zz\n"
     ": bad number register - .nr\n"},
};

// Each row runs in a session of its own, since previous values, title forwarding and line numbers
// would otherwise carry over from row to row.
TEST(Request, SendsTheCommandsAndReportsOfEachCase)
{
    for (const Calls &c : Commands) {
        // Names the row in a failure, which the compared strings alone would not do.
        SCOPED_TRACE(std::string(c.claim) + ": " + c.input);
        Session s;
        s.Feed(c.input);
        EXPECT_EQ(s.Trace(), c.trace);
        // Every message is located in the document; compare them without their line numbers.
        std::string err = s.Err(), got;
        // Takes the messages apart at their newlines; each one is expected to end with one.
        for (size_t i = 0; i < err.size();) {
            size_t e = err.find('\n', i);
            std::string line = err.substr(i, e - i + 1);
            // The first 12 characters are "morl: (doc, ", up to where the line number begins.
            EXPECT_EQ(line.compare(0, 12, "morl: (doc, "), 0) << line;
            size_t colon = line.find("):");
            // "morl: (doc, 1): no name - .ds" becomes ": no name - .ds". The text of a .tm request
            // has no colon after the parenthesis and is kept whole, with its number, as the row
            // for .tm expects.
            got += colon == std::string::npos ? line : line.substr(colon + 1);
            i = e + 1;
        }
        EXPECT_EQ(got, c.err);
    }
}

// The patterns that name the numeric and the parameter requests say what the table of numeric
// requests says, for every pair of bytes a request name can begin with, and each row names the
// parameter register that the name finds.
TEST(Request, TheNumericAndParameterPatternsNameTheRowsOfTheNumericTable)
{
    Session s;
    // The first byte starts at 1, because 0 would make an empty name. The second may be 0, which
    // brings in the names of one character: 255 * 256 pairs in all.
    for (int b0 = 1; b0 < 256; b0++) {
        for (int b1 = 0; b1 < 256; b1++) {
            const char req[3] = {(char)b0, (char)b1, 0};
            const Numericrow *row = Findnumeric(req);
            // The pattern and the table are two statements of the same set of names. A numeric
            // request added to one of them alone fails here.
            ASSERT_EQ(Patmatch(s.m->pats[PAT_NUMERIC], req), row != nullptr) << req;
            // The parameter requests are those numeric rows that Reqparameter handles: ll belongs
            // to both sets, sp only to the numeric one.
            ASSERT_EQ(Patmatch(s.m->pats[PAT_PARM], req), row && row->handler == Reqparameter)
                << req;
            if (row) {
                // Checked for each row found, so a row and the search by name must agree on the
                // register, also for requests that Reqparameter does not handle.
                ASSERT_EQ(row->parm, Seekparm(s.m, req)) << req;
            }
        }
    }
}

// Numbers of fields are read as strtoll reads them, clamped to 64 bits, then their low 16
// bits; a field that begins with white space is 0.
TEST(Fieldnum, ReadsWhatStrtollReadsAndKeepsTheLow16Bits)
{
    // Chosen around the signs and the limits. 65535 comes out as -1, 65536 as 0 and -32769 as
    // 32767, since only the low 16 bits are kept and read as a signed number.
    std::vector<std::string> fields = {"",    "5",   "+5",    "-5",    "+",      "-",     "--5",
                                       "+-5", "007", "65535", "65536", "-32769", "12abc", "5 6",
                                       "x",   " 5",  "\t5",   "\n5",   "\v5",    "\f5",   "\r5"};
    // numbers of 18 digits and more, past the 64-bit range at 19
    for (int digits : {18, 19, 23})
        for (const char *sign : {"", "-"})
            fields.push_back(sign + std::string((size_t)digits, '9'));
    for (const std::string &field : fields) {
        const char *f = field.c_str();
        // strchr also finds the NUL that ends its list, so the test of f[0] keeps the empty field
        // from counting as blank.
        bool blank = strchr(" \t\n\v\f\r", f[0]) && f[0];
        // strtoll would skip leading white space and read " 5" as 5, so the blank fields get their
        // 0 separately. Past 64 bits it stops at the limits: 23 nines end in sixteen 1 bits and
        // give -1, the negative number gives 0.
        int16_t want = blank ? 0 : (int16_t)(uint16_t)(unsigned long long)strtoll(f, nullptr, 10);
        EXPECT_EQ(Fieldnum(f), want) << f;
    }
    // A missing field counts as 0, like an empty one.
    EXPECT_EQ(Fieldnum(nullptr), 0);
}

// Without an argument the count is 1, whatever count was still open: .ce after .ce 3 leaves 1, not
// 4. The count 65537 is 65536 + 1 and so comes out as 1.
TEST(Request, CentresTheLinesCountedByCe)
{
    Session s;
    s.Feed(".ce\n.ce 0");
    EXPECT_EQ(s.m->text.centre, 0);
    s.Feed(".ce 3");
    EXPECT_EQ(s.m->text.centre, 3);
    s.Feed(".ce");
    EXPECT_EQ(s.m->text.centre, 1);
    s.Feed(".ce 65537");
    EXPECT_EQ(s.m->text.centre, 1); // the low 16 bits
}

TEST(Request, SelectsFontsByLetterAndTheOneBeforeByP)
{
    Session s;
    s.Feed(".ft B");
    EXPECT_EQ(s.m->text.font, 'B');
    s.Feed(".ft I\n.ft");
    EXPECT_EQ(s.m->text.font, 'B');
    s.Feed(".ft ");
    EXPECT_EQ(s.m->text.font, 'B'); // P twice keeps the same font
    s.Feed(".ft P\n.ft X");
    // Going back does not swap the two fonts, so repeating it cannot return to I. The refused X
    // changes neither of them.
    EXPECT_EQ(s.m->text.font, 'B');
    EXPECT_EQ(s.m->text.prevfont, 'B');
}

TEST(Request, RefusesAFontThatIsNotDefined)
{
    Session s;
    // The setup defines B first, so it has entry 0. Clearing the flag makes it look as if B had
    // not been defined.
    s.m->run.fonts[0].defined = 0; // B
    s.Feed(".ft B");
    // A refused font leaves the current one, R from the setup, in force.
    EXPECT_EQ(s.m->text.font, 'R');
    EXPECT_NE(s.Err().find(": bad font code - .ft B"), std::string::npos);
    s.Feed(".^f B\n.ft B");
    // Defining B again is enough to make it selectable.
    EXPECT_EQ(s.m->text.font, 'B');
}

// The request carries no on or off of its own: each one turns the switch over, so a pair of them
// restores the state before.
TEST(Request, InvertsTheOutputSwitchWithDi)
{
    Session s;
    s.Feed(".di");
    EXPECT_NE(s.m->run.outswitch, 0);
    s.Feed(".di");
    EXPECT_EQ(s.m->run.outswitch, 0);
}

TEST(Request, TranslatesInPairsAndALastCharacterToASpace)
{
    Session s;
    s.Feed(".tr abc");
    // The characters are taken two by two: a becomes b, and c, which has no partner, becomes a
    // space. The entry of b stays b, because being a target does not change its own translation.
    EXPECT_EQ(s.m->run.trtab['a'], 'b');
    EXPECT_EQ(s.m->run.trtab['c'], ' ');
    EXPECT_EQ(s.m->run.trtab['b'], 'b');
    s.Feed(".tr \xe9x");
    // The table is indexed by the byte as an unsigned number, so characters above 127 have entries
    // of their own.
    EXPECT_EQ(s.m->run.trtab[0xe9], 'x');
}

TEST(Request, CollectsTheInputTrapUpToItsLimit)
{
    Session s;
    s.Feed(".it 1 fP\n.it 1 tP");
    // Each name is added behind a comma, also the first. The pattern table looks for the traps in
    // just this form, as ",fP" and ",tP".
    EXPECT_EQ(std::string(s.m->text.trap), ",fP,tP");
    EXPECT_NE(s.m->text.hastrap, 0);
    s.Feed(".it 2 fP");
    // The refused request leaves the traps collected so far as they were.
    EXPECT_EQ(std::string(s.m->text.trap), ",fP,tP");
    s.Feed(".it");
    EXPECT_EQ(s.m->text.hastrap, 0);
    s.Feed(".it 1 xx\n.it 1");
    // A .it 1 without a name drops the traps as a bare .it does, even right after one was added.
    // The 85 entries below therefore start from nothing.
    EXPECT_EQ(s.m->text.hastrap, 0);
    // Read only to drop the reports so far, so that the checks below see new ones.
    s.Err();

    // 85 entries of three characters fill the 255 characters; one more is refused.
    for (int i = 0; i < 85; i++)
        s.Feed(".it 1 ab");
    EXPECT_EQ(strlen(s.m->text.trap), 255u);
    EXPECT_EQ(s.Err(), "");
    s.Feed(".it 1 c");
    // The last entry is refused as a whole, and the text is not cut to make room.
    EXPECT_EQ(strlen(s.m->text.trap), 255u);
    EXPECT_EQ(s.Err(), "morl: (doc, 92): input trap too long - .it 1 c\n");
}

TEST(Request, RemovesTheMacroOfANameThatIsAlsoAString)
{
    Session s;
    // A last argument of 1 creates the macro; the searches with 0 further down only look.
    Seekmacro(s.m, "xx", 1);
    s.Feed(".ds xx value\n.rm xx");
    // Macros and strings live in separate tables. When both hold the name, .rm takes the macro and
    // leaves the string for the next .rm.
    EXPECT_LT(Seekmacro(s.m, "xx", 0), 0);
    EXPECT_EQ(s.Str("xx"), "value");
    s.Feed(".rm xx");
    // Called for its effect on tab.laststr, which is below 0 after a search that found nothing.
    Seekstr(s.m, "xx", nullptr, 0);
    EXPECT_LT(s.m->tab.laststr, 0);
    s.Feed(".rm xx");
    EXPECT_NE(s.Err().find(": no macro/string - .rm xx"), std::string::npos);
}

TEST(Request, DefinesStringsWithoutTheirQuotes)
{
    Session s;
    s.Feed(".ds a \"quoted\"\n.ds b\n.ds c  two  words \n.ds d\tx");
    // The quotes around the value are not stored.
    EXPECT_EQ(s.Str("a"), "quoted");
    EXPECT_EQ(s.Str("b"), "");
    // Blanks before the value are skipped, while those inside it and at its end belong to it.
    EXPECT_EQ(s.Str("c"), "two  words ");
}

// A plain number sets the register, a sign adds to or subtracts from its value, and no number at
// all sets 0. The steps build on each other, so their order matters.
TEST(Request, SetsAndRemovesNumberRegisters)
{
    Session s;
    s.Feed(".nr x 5");
    EXPECT_EQ(s.Num("x"), 5);
    s.Feed(".nr x +2");
    EXPECT_EQ(s.Num("x"), 7);
    s.Feed(".nr x -1");
    EXPECT_EQ(s.Num("x"), 6);
    s.Feed(".nr x");
    EXPECT_EQ(s.Num("x"), 0);
    s.Feed(".nr x 1i\n.nr yy -3\n.nrzz 4");
    // Registers count in basic units, 240 to the inch, where the line length on this device would
    // count 10 characters.
    EXPECT_EQ(s.Num("x"), 240);
    // With nothing there to start from, the signed value counts from 0.
    EXPECT_EQ(s.Num("yy"), -3);
    EXPECT_EQ(s.Num("zz"), 4);
    s.Feed(".nr x 32767\n.nr x +1");
    // The sum is kept in 16 bits, so 32767 + 1 goes round to the lowest value.
    EXPECT_EQ(s.Num("x"), -32768);
    s.Feed(".nr x 1 \\n(yy"); // further arguments are evaluated, not used
    EXPECT_EQ(s.Num("x"), 1);
    s.Feed(".rr x");
    EXPECT_EQ(s.Num("x"), -99999);
    EXPECT_EQ(s.Err(), "");
}

TEST(Request, ChangesNoRegisterWhenNrIsAbandoned)
{
    Session s;
    s.Feed(".nr q 3/0\n.nr q 1)");
    // The value is worked out before the register is touched, so an abandoned request does not
    // even create one.
    EXPECT_EQ(s.Num("q"), -99999);
    s.Feed(".nr q 4\n.nr q +3%0");
    // A remainder by 0 is abandoned like a division by 0, and the register keeps its old value.
    EXPECT_EQ(s.Num("q"), 4);
}

TEST(Request, SetsTabStopsFromARunningPosition)
{
    Session s;
    s.Feed(".ta 8 16");
    ASSERT_EQ(s.m->text.ntabs, 2);
    EXPECT_EQ(s.m->text.tabs[0], 8);
    EXPECT_EQ(s.m->text.tabs[1], 16);
    s.Feed(".ta 1i +8 -2 4");
    ASSERT_EQ(s.m->text.ntabs, 4);
    // A signed stop counts from the one before it: 1i is 10, +8 makes 18, -2 makes 16, and the
    // plain 4 starts afresh. The stops stay in the order given and are not sorted.
    EXPECT_EQ(s.m->text.tabs[0], 10);
    EXPECT_EQ(s.m->text.tabs[1], 18);
    EXPECT_EQ(s.m->text.tabs[2], 16);
    EXPECT_EQ(s.m->text.tabs[3], 4);
    s.Feed(".ta 1 2 3/0");
    // One bad argument discards the whole request, also the stops 1 and 2 that were already read.
    EXPECT_EQ(s.m->text.ntabs, 4); // abandoned
    s.Feed(".ta");
    EXPECT_EQ(s.m->text.ntabs, 0);
}

// A heading of level n adds one to counter n and clears the deeper ones, and Nh shows the counters
// up to n. After "1.2." level 1 gives "2.". Level 0, and a negative one, starts the numbering
// again at "1.", and no level at all means 1. A level that was skipped shows as 0, as in "1.0.1.".
TEST(Request, CountsHeadingsOfTheSecondPackage)
{
    Session s(PKG_MS);
    const char *levels[] = {"1", "2", "2", "1", "0", "3", "", "-5"};
    const char *want[] = {"1.", "1.1.", "1.2.", "2.", "1.", "1.0.1.", "2.", "1."};
    for (int i = 0; i < 8; i++) {
        std::string line = std::string(".nH ") + levels[i];
        s.Feed(line.c_str());
        EXPECT_EQ(s.Str("Nh"), want[i]) << line;
    }
    s.Feed(".nH 11");
    // A level above 10 is reported but still numbered, as level 10: the 1 of the heading before,
    // eight zeros, and the new 1.
    EXPECT_EQ(s.Str("Nh"), "1.0.0.0.0.0.0.0.0.1.");
    EXPECT_EQ(s.Err(), "morl: (doc, 9): over NH limit (10) - .nH 11\n");
    s.Feed(".^b NH\n.nH 2");
    // .^b NH has cleared all the counters, so the first one shows 0 and only the second is
    // counted.
    EXPECT_EQ(s.Str("Nh"), "0.1.");
    // a counter past 32767 goes round to the most negative 16-bit count
    s.m->text.heads[0] = 32767;
    s.Feed(".nH 1");
    EXPECT_EQ(s.Str("Nh"), "-32768.");
    s.m->text.heads[1] = -10;
    s.Feed(".nH 3");
    // The counters above the new level are printed as they stand, with their signs.
    EXPECT_EQ(s.Str("Nh"), "-32768.-10.1.");
    // Headings only change the string Nh; the request sends nothing to the output pass.
    EXPECT_EQ(s.Trace(), "");
}

// The left footer is put together from the strings by and nb at the time of the request. Both
// present are joined with "; ", one alone stands without it, and neither gives an empty footer.
// Arguments of .lF have no effect.
TEST(Request, SendsTheFooterOfTheFirstPackage)
{
    Session s(PKG_MAN);
    s.Feed(".lF");
    EXPECT_EQ(s.Trace(), "-1|LF||0\n");
    s.Feed(".ds by Source\n.lF");
    EXPECT_EQ(s.Trace(), "-1|LF|Source|0\n");
    s.Feed(".ds nb 2026\n.lF extra");
    EXPECT_EQ(s.Trace(), "-1|LF|Source; 2026|0\n");
    s.Feed(".ds by\n.lF\n.nH");
    // An empty by counts as absent, so no separator is left in front of 2026. Trace returns only
    // the calls since it was last read.
    EXPECT_EQ(s.Trace(), "-1|LF|2026|0\n");
    // .nH belongs to the other package and is unknown while this one is chosen.
    EXPECT_NE(s.Err().find(": unknown command - .nH"), std::string::npos);
}

TEST(Configrequest, DecodesCharacterStrings)
{
    struct {
        const char *line, *name;
        int width;
        const char *text;
    } cases[] = {
        {".^c em 2 --", "em", 2, "--"},       {".^c bu 1 \"o\\bx", "bu", 1, "o\bx"},
        {".^c bs 1 \\\\", "bs", 1, "\\"},     {".^c x 1 a\\qb\\", "x", 1, "ab"},
        {".^c lq 1 \"\"", "lq", 1, "\""},     {".^c n 3", "n", 3, ""},
        {".^c em 128 ---", "em", 128, "---"}, {".^c ab 1 two words", "ab", 1, "two words"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Session s;
        s.Feed(c.line);
        EXPECT_EQ(s.Err(), "");
        // The 0 makes this a search only, so a definition that failed shows as an index below 0.
        int16_t i = Seekchar(s.m, c.name, 0, nullptr, 0);
        ASSERT_GE(i, 0);
        EXPECT_EQ(s.m->tab.chars[i].width, c.width);
        EXPECT_EQ(std::string(s.m->tab.chars[i].text), c.text);
    }
}

// The name hy is special: its text goes into a table kept by font, under the font current at the
// time of the definition. The same request can thus give each font its own hyphen.
TEST(Configrequest, DefinesTheHyphenOfTheCurrentFont)
{
    Session s;
    s.Feed(".ft B\n.^c hy 2 =-\n.ft R\n.^c hy 1 -");
    // Seekhyph takes the font from text.font, so setting the field is enough to choose which
    // hyphen is looked up.
    s.m->text.font = 'B';
    int16_t b = Seekhyph(s.m, nullptr, 0, 0);
    s.m->text.font = 'R';
    int16_t r = Seekhyph(s.m, nullptr, 0, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(r, 0);
    EXPECT_EQ(std::string(s.m->tab.hyphs[b].text), "=-");
    EXPECT_EQ(s.m->tab.hyphs[b].width, 2);
    EXPECT_EQ(std::string(s.m->tab.hyphs[r].text), "-");
    // The hyphen must not turn up among the ordinary characters as well.
    EXPECT_LT(Seekchar(s.m, "hy", 0, nullptr, 0), 0);
}

TEST(Configrequest, SetsTheUnitsOfTheResolution)
{
    Session s;
    // An inch is 240 units, so 10 characters make 24 units each and 6 lines make 40.
    EXPECT_DOUBLE_EQ(s.m->run.widthunit, 24);
    EXPECT_DOUBLE_EQ(s.m->run.lineunit, 40);
    s.Feed(".^r x 12 8");
    EXPECT_DOUBLE_EQ(s.m->run.widthunit, 20);
    EXPECT_DOUBLE_EQ(s.m->run.lineunit, 30);
    const char ind[] = {'m', 'n', 'v', 'i', 'u'};
    const double want[] = {20, 20, 30, 240, 1};
    // The scale table has to follow the new resolution: m and n are one character, 240 / 12 = 20,
    // and v is one line, 240 / 8 = 30. The inch and the basic unit do not depend on the device.
    for (int k = 0; k < 5; k++)
        EXPECT_DOUBLE_EQ(s.m->tab.scale[Seekscale(s.m, ind[k], 0, 0)].factor, want[k]) << ind[k];
    s.Feed(".^r x 0 6\n.^r x 10");
    // A refused request changes neither unit, although one of its two counts was good.
    EXPECT_DOUBLE_EQ(s.m->run.widthunit, 20);
    EXPECT_DOUBLE_EQ(s.m->run.lineunit, 30);
}

TEST(Configrequest, SetsTitleForwardingAndClearsHeadings)
{
    Session s(PKG_MS);
    s.Feed(".^b HF 3");
    // The number is kept as given and not reduced to on or off.
    EXPECT_EQ(s.m->text.titlefwd, 3);
    s.Feed(".nH 1\n.nH 1\n.^b NH 7\n.nH 1");
    // Two headings were counted before, so without the clearing this would be "3.". The 7 after NH
    // has no effect on the numbering.
    EXPECT_EQ(s.Str("Nh"), "1.");
}

} // namespace
