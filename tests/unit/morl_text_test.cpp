// Text lines and font marks: the calls of the output pass that each text line makes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "morl/morl.h"
#include "morl/pass2/plainrun.h"
#include "tests/unit/testrun.h"

namespace
{

// A fresh run in roman, font mode n and fill mode, its output-pass calls traced.
struct Fixture : Testrun {
    // A test gets its whole starting state here, so a case that needs no-fill, another font or
    // another mode changes just that before it feeds lines.
    Fixture()
    {
        // The font table ends at the entry whose letter is 0. Without the defined mark an escape
        // such as \fB is answered with "font undefined" and the font stays as it was, as
        // AnUndefinedFontIsReportedAndNotSelected shows.
        for (Fontent *f = m->run.fonts; f->letter; f++)
            f->defined = '1';
        // In mode n bold and italic store bare bytes, so the words in the trace read as plain text
        // whichever font a case selects.
        m->run.fontmode = 'n';
        m->text.font = 'R';
        m->text.fill = 1;
        m->out.Trace = trace;
    }
    // Makes the hyphen entry of one font. Seekhyph takes no font argument and works on the current
    // one, so the font is switched for the call and put back, which lets a case give B a hyphen
    // while the run stays in R.
    void Hyphen(char font, const char *text, int16_t width)
    {
        char keep = m->text.font;
        m->text.font = font;
        Seekhyph(m, text, width, 1);
        m->text.font = keep;
    }
    // The last argument 1 lets Seeknum make the register when it is not there yet; Value passes 0,
    // so that looking a register up does not create it.
    void Number(const char *name, int16_t value)
    {
        Seeknum(m, name, value, 1);
    }
    // Gives -9999 for a register that does not exist. The tests expect -24, 72 and 10240, so a
    // missing register cannot pass for one of them.
    int16_t Value(const char *name)
    {
        int16_t i = Seeknum(m, name, 0, 0);
        return i < 0 ? -9999 : m->tab.nums[i].value;
    }
};

// How each call shows in the trace.
std::string W(int len, const std::string &word, int narg = 0)
{
    // A word call: width, bytes, no string, and a number that is 0 except where the word is split,
    // when it is the width of the hyphen that may follow. W(4, "well", 1) is "4|well|(none)|1" and
    // a newline.
    return std::to_string(len) + "|" + word + "|(none)|" + std::to_string(narg) + "\n";
}
// A command call has a negative number where a word has its width: -2 for flush, space, center,
// need and toindent, -1 for gap, tabto, hyphen, userhyphen and nohyphen. C(-1, "tabto", 10) is
// "-1|tabto|(none)|10" and a newline.
std::string C(int len, const char *word, int narg = 0, const char *sarg = "(none)")
{
    return std::to_string(len) + "|" + word + "|" + sarg + "|" + std::to_string(narg) + "\n";
}
// These three strings are built at start-up in the order of their definitions, and Textcases is
// built from them, so they must stay above that table; below it they would still be empty when it
// copies them.
const std::string Flush = C(-2, "flush");
const std::string Nohyphen = C(-1, "nohyphen");
// A sentence end shows as the same call as two blanks between words, a gap of 2.
const std::string Sentence = C(-1, "gap", 2);

// The texts of the located messages, run together: each line is
// "morl: (file, line):TEXT - " with the empty input line of a test.
std::string Messages(const std::string &err)
{
    // For "morl: (f, 1): word too long - " this yields " word too long". The blank in front stays,
    // which is why the expected texts start with one and can be run together without a separator.
    std::string texts;
    size_t at = 0;
    while (at < err.size()) {
        size_t eol = err.find('\n', at);
        // A last line without a newline is taken too; the step to eol + 1 then goes past the size
        // and ends the loop.
        if (eol == std::string::npos) eol = err.size();
        std::string line = err.substr(at, eol - at);
        // The size test must come before the compare: a line has to hold "):" and " - " without
        // overlap, five characters at least, or size() - 3 could wrap round. A line of another
        // form ends the scan and is put into the result, so the comparison fails and shows it.
        size_t open = line.find("):");
        if (open == std::string::npos || line.size() < open + 5 ||
            line.compare(line.size() - 3, 3, " - ") != 0)
            return texts + "<unexpected: " + line + ">";
        // Drops the three characters of " - " and no other blank, so a message whose own text ends
        // in a blank keeps it: hence the two blanks after "\h < 0" in the case of horizontal
        // space.
        texts += line.substr(open + 2, line.size() - 3 - (open + 2));
        at = eol + 1;
    }
    return texts;
}

// One run of the table: setup changes a fresh Fixture, then the lines go to pass2 one after the
// other in that same run, so fonts, counts and held words carry over from line to line.
struct Textcase {
    const char *claim;
    void (*setup)(Fixture &); // may be null
    std::vector<std::string> lines;
    // The complete trace of all lines together, so a call too many fails the case as surely as a
    // missing one.
    std::string trace;
    // An empty string also asks that the error flag stays 0; any text asks that it is 1.
    const char *errors; // the messages expected, in order, each once
};

// The fixture starts in fill mode; without fill a text line ends with a flush, which makes the
// end-of-line steps visible in the trace.
void Nofill(Fixture &f)
{
    f.m->text.fill = 0;
}
// The width 1 given here comes back twice in the trace: as the number of the word before the split
// and as that of the userhyphen or hyphen call.
void Wellknown(Fixture &f)
{
    f.Hyphen('R', "-", 1);
}
// The string "--" has width 2. Inside a word it becomes a userhyphen call with both, while at the
// start of a word its bytes are stored like others, so \(emb gives the one word "--b" of width 3.
void Em(Fixture &f)
{
    Seekchar(f.m, "em", 2, "--", 1);
}
// Stops at columns 10 and 20. The count has to be set with the columns, since it tells how many
// entries are in use: with 2, a third tab on a line finds no stop and sends nothing.
void Stops(Fixture &f)
{
    f.m->text.tabs[0] = 10;
    f.m->text.tabs[1] = 20;
    f.m->text.ntabs = 2;
}

// Cases that leave hyphen, string, character or register tables alone have a null setup or change
// only modes; the others make just the entries they need, because a missing entry is itself a
// tested case with its own message. The backslashes are doubled for C++, so "\\fB" is the input
// \fB.
const Textcase Textcases[] = {
    {"an empty line is one space and nothing else", Nofill, {""}, C(-2, "space"), ""},
    {"a line of blanks and tabs is one space",
     [](Fixture &f) {
         // No-fill and a centre count are both set so that a flush or a center call would show if
         // the blank line took the end-of-line steps of a text line.
         f.m->text.fill = 0;
         f.m->text.centre = 2;
     },
     {" \t  "},
     C(-2, "space"),
     ""},
    {"a leading blank flushes and sends the empty word; two blanks give a gap",
     nullptr,
     {" two  spaces"},
     Flush + W(0, "") + W(3, "two") + C(-1, "gap", 2) + W(6, "spaces"),
     ""},
    {"single blanks give no gap after the leading blank",
     nullptr,
     {" two spaces"},
     Flush + W(0, "") + W(3, "two") + W(6, "spaces"),
     ""},
    {"three blanks between words give a gap of three",
     nullptr,
     {"a   b"},
     W(1, "a") + C(-1, "gap", 3) + W(1, "b"),
     ""},
    {"a line ending in end. ends a sentence",
     nullptr,
     {"the end."},
     W(3, "the") + W(4, "end.") + Sentence,
     ""},
    {"a closing parenthesis after the stop still ends the sentence",
     nullptr,
     {"end.)"},
     W(5, "end.)") + Sentence,
     ""},
    {"a trailing blank after the stop ends no sentence and sends no empty word",
     nullptr,
     {"end. "},
     W(4, "end."),
     ""},
    {"a letter after the stop ends no sentence", nullptr, {"end.x"}, W(5, "end.x"), ""},
    {"the scan sees a sentence end after a tab",
     nullptr,
     {"x\tend.)"},
     W(1, "x") + W(5, "end.)") + Sentence,
     ""},
    {"the scan sees no sentence end after a trailing blank",
     nullptr,
     {"x\tend. "},
     W(1, "x") + W(4, "end."),
     ""},
    {"the scan keeps the sentence through quotes but not through letters",
     nullptr,
     {"x\ta.\"'b"},
     W(1, "x") + W(5, "a.\"'b"),
     ""},
    {"in no-fill mode every text line ends with a flush",
     Nofill,
     {"a b", "c\td"},
     W(1, "a") + W(1, "b") + Flush + W(1, "c") + W(1, "d") + Flush,
     ""},
    {"a centre count of 2 centres two lines and then no-fill flushes",
     [](Fixture &f) {
         // The count covers a and b, which end with center in place of the flush; c finds it used
         // up and gets the ordinary no-fill flush.
         f.m->text.fill = 0;
         f.m->text.centre = 2;
     },
     {"a", "b", "c"},
     W(1, "a") + C(-2, "center") + W(1, "b") + C(-2, "center") + W(1, "c") + Flush,
     ""},
    {"a centre count of 2 in fill mode leaves the third line alone",
     [](Fixture &f) { f.m->text.centre = 2; },
     {"a", "b", "c"},
     W(1, "a") + C(-2, "center") + W(1, "b") + C(-2, "center") + W(1, "c"),
     ""},
    {"a hyphen inside a word splits it after the piece",
     Wellknown,
     {"well-known"},
     W(4, "well", 1) + C(-1, "userhyphen", 1, "-") + W(5, "known") + Nohyphen,
     ""},
    {"a leading hyphen is part of the word", Wellknown, {"-x"}, W(2, "-x"), ""},
    {"a hyphen right after a split is an ordinary character",
     Wellknown,
     {"a--b"},
     W(1, "a", 1) + C(-1, "userhyphen", 1, "-") + W(2, "-b") + Nohyphen,
     ""},
    {"the hyphen of the current font is the one used",
     [](Fixture &f) {
         // The two entries differ in text and width, so taking the wrong one shows at once: roman
         // would give 1 and "-" where 2 and "=+" are expected.
         f.Hyphen('R', "-", 1);
         f.Hyphen('B', "=+", 2);
         f.m->text.font = 'B';
     },
     {"a-b"},
     W(1, "a", 2) + C(-1, "userhyphen", 2, "=+") + W(1, "b") + Nohyphen,
     ""},
    {"a hyphen without an entry for the font drops the rest of the line",
     Nofill,
     {"x a-b c", "d"},
     W(1, "x") + W(1, "d") + Flush,
     " no hyphen for font R"},
    {"an em inside a word splits it and its string is sent once",
     Em,
     {"a\\(emb"},
     W(1, "a", 2) + C(-1, "userhyphen", 2, "--") + W(1, "b") + Nohyphen,
     ""},
    {"an em at the start of a word is stored in it", Em, {"\\(emb"}, W(3, "--b"), ""},
    {"an em splits a word of stored bytes even when its width is 0",
     [](Fixture &f) {
         // The character zw stores one byte but has width 0. The em after it must still split the
         // word, so the test for an open word has to go by stored bytes; going by width would
         // store the em and give "'--b".
         Em(f);
         Seekchar(f.m, "zw", 0, "'", 1);
     },
     {"\\(zw\\(emb"},
     W(0, "'", 2) + C(-1, "userhyphen", 2, "--") + W(1, "b") + Nohyphen,
     ""},
    {"a soft hyphen splits the word with the hyphen command",
     Wellknown,
     {"hy\\%phen"},
     W(2, "hy", 1) + C(-1, "hyphen", 1, "-") + W(4, "phen") + Nohyphen,
     ""},
    {"a soft hyphen at the start of a word does nothing", Wellknown, {"\\%ab"}, W(2, "ab"), ""},
    {"a soft hyphen keeps the sentence flag",
     Wellknown,
     {"end.\\%"},
     W(4, "end.", 1) + C(-1, "hyphen", 1, "-") + W(0, "") + Nohyphen + Sentence,
     ""},
    {"a soft hyphen without an entry is dropped alone",
     nullptr,
     {"hy\\%phen"},
     W(6, "hyphen"),
     " np hyphen for font R"},
    {"bold then the previous font: two plain words in mode n",
     nullptr,
     {"\\fBbold\\fP word"},
     W(4, "bold") + W(4, "word"),
     ""},
    {"a font escape alone before a blank sends the empty word",
     nullptr,
     {"\\fB word"},
     W(0, "") + W(4, "word"),
     ""},
    {"an unknown font and a two-letter font are reported and change nothing",
     nullptr,
     {"\\fXa\\f(BIb"},
     W(2, "ab"),
     " unknown font X unknown font BI"},
    {"continuation joins the first word of the next line",
     Nofill,
     {"ab\\c", "cd"},
     W(4, "abcd") + Flush,
     ""},
    {"continuation keeps the word open across a blank",
     nullptr,
     {"ab\\ccd ef"},
     W(6, "abcdef"),
     ""},
    {"continuation outlives a blank line and a request between",
     Nofill,
     {"ab\\c", "", ".br", "cd"},
     C(-2, "space") + Flush + W(4, "abcd") + Flush,
     ""},
    {"a word held by continuation at the end of input is never sent", nullptr, {"ab\\c"}, "", ""},
    {"tabs go to the stops in order and a third tab sends nothing",
     Stops,
     {"a\tb\tc\td"},
     W(1, "a") + C(-1, "tabto", 10) + W(1, "b") + C(-1, "tabto", 20) + W(1, "c") + W(1, "d"),
     ""},
    {"a tab resets the blank count",
     Stops,
     {"a  \tb"},
     W(1, "a") + C(-1, "tabto", 10) + W(1, "b"),
     ""},
    {"a size change is skipped with its sign and digits",
     nullptr,
     {"a\\s+12b\\s3c\\s-d"},
     W(4, "abcd"),
     ""},
    {"an unknown special character leaves the backslash as a character",
     nullptr,
     {"a\\qb \\"},
     W(4, "a\\qb") + W(1, "\\"),
     ""},
    {"a special character adds its table width",
     [](Fixture &f) { Seekchar(f.m, "bu", 3, "o", 1); },
     {"x\\(buy"},
     W(5, "xoy"),
     ""},
    {"a special character clears the sentence flag",
     [](Fixture &f) { Seekchar(f.m, "bu", 1, "o", 1); },
     {"a.\\(bu"},
     W(3, "a.o"),
     ""},
    {"a string is rewritten into the line and its escapes act",
     [](Fixture &f) {
         // The line becomes a1\*y2b c and then a1Y Z2b c. The blank inside y separates words like
         // one typed in the line, so the words are a1Y, Z2b and c.
         Seekstr(f.m, "xx", "1\\*y2", 1);
         Seekstr(f.m, "y", "Y Z", 1);
     },
     {"a\\*(xxb c"},
     W(3, "a1Y") + W(3, "Z2b") + W(1, "c"),
     ""},
    {"an undefined string is nothing", nullptr, {"a\\*qb"}, W(2, "ab"), ""},
    {"a register value is rewritten in decimal",
     [](Fixture &f) {
         // The two registers cover both forms of name, \nx with one character and \n(ng with two,
         // and a negative value, whose minus sign becomes part of the word.
         f.Number("x", 12);
         f.Number("ng", -5);
     },
     {"v\\nx \\n(ng"},
     W(3, "v12") + W(2, "-5"),
     ""},
    {"an unknown register is reported and dropped",
     nullptr,
     {"a\\n(zzb"},
     W(2, "ab"),
     " unknown number register zz"},
    {"horizontal space becomes blanks between words",
     [](Fixture &f) { f.Number("hs", 3); },
     {"a\\h\\n(hsb"},
     W(1, "a") + C(-1, "gap", 3) + W(1, "b"),
     ""},
    {"horizontal space of 0 is nothing",
     [](Fixture &f) { f.Number("hs", 0); },
     {"a\\h\\n(hsb"},
     W(2, "ab"),
     ""},
    {"horizontal space needs \\n, a register, and no negative value",
     [](Fixture &f) { f.Number("ng", -1); },
     {"a\\hxb \\h\\n(ngc \\h\\nq"},
     W(3, "axb") + W(1, "c") + W(0, ""),
     " no \\n after \\h \\h < 0  unknown number register q"},
    {"a string of 200 and 60 more characters is too long, and the 60 are still formatted",
     [](Fixture &f) { Seekstr(f.m, "xx", std::string(200, 's').c_str(), 1); },
     {"\\*(xx" + std::string(60, 'y')},
     W(60, std::string(60, 'y')),
     " line too long"},
    {"a string and the rest may hold 254 characters",
     [](Fixture &f) { Seekstr(f.m, "xx", std::string(194, 's').c_str(), 1); },
     {"\\*(xx" + std::string(60, 'y')},
     W(254, std::string(194, 's') + std::string(60, 'y')),
     ""},
    {"a string and the rest of 255 characters is too long",
     [](Fixture &f) { Seekstr(f.m, "xx", std::string(195, 's').c_str(), 1); },
     {"\\*(xx" + std::string(60, 'y')},
     W(60, std::string(60, 'y')),
     " line too long"},
    {"a string that leads back to itself is cut off once",
     [](Fixture &f) { Seekstr(f.m, "x", "\\*x", 1); },
     {"a\\*xb"},
     W(2, "ab"),
     " string loop"},
    {"two strings that lead to each other are cut off once",
     [](Fixture &f) {
         // Each name expands to the other without adding text, so the line never grows and the
         // length limit cannot stop it. Both input lines report the loop once and still send their
         // own letters.
         Seekstr(f.m, "x", "\\*y", 1);
         Seekstr(f.m, "y", "\\*x", 1);
     },
     {"a\\*xb", "c\\*yd"},
     W(2, "ab") + W(2, "cd"),
     " string loop string loop"},
    {"a string that grows into itself stops at the line limit",
     [](Fixture &f) { Seekstr(f.m, "x", "\\*xa", 1); },
     {"\\*xb"},
     W(251, std::string(250, 'a') + "b"),
     " line too long"},
    {"a string loop that sends words stops after 1000 rewrites",
     [](Fixture &f) { Seekstr(f.m, "x", "ab \\*x", 1); },
     {"\\*x"},
     [] {
         // A rewrite turns \*x into ab \*x, so it sends one word and leaves the escape for the
         // next round: 1000 rewrites give 1000 words.
         std::string t;
         for (int i = 0; i < 1000; i++)
             t += W(2, "ab");
         // The last \*x is cut off behind a blank. It had already begun a word, which is sent
         // empty at the end of the line.
         return t + W(0, "");
     }(),
     " string loop"},
    {"a name cut off by the end of the line takes what is there",
     [](Fixture &f) { Seekstr(f.m, "x", "X", 1); },
     {"a\\*", "b\\*(", "c\\*(x"},
     W(1, "a") + W(1, "b") + W(2, "cX"),
     ""},
    {"a byte of 128 or more goes through its own table entry, on both paths",
     [](Fixture &f) { f.m->run.trtab[0xE9] = 'e'; },
     {"caf\xE9", "caf\xE9\t"},
     W(4, "cafe") + W(4, "cafe"),
     ""},
    {"a request line goes to the requests", nullptr, {".br"}, Flush, ""},
};

// Empty, since a test makes its own Fixture. The table runs under the name Cases/Textlines, apart
// from the plain TEST(Textlines, ...) tests below, which do not derive from this class.
class Textlines : public ::testing::TestWithParam<Textcase>
{
};

// The end of input is not signalled here, so a word still held by \c leaves no call in the trace,
// and no need call is expected.
TEST_P(Textlines, SendsTheseCalls)
{
    const Textcase &c = GetParam();
    Fixture f;
    if (c.setup) c.setup(f);
    for (const std::string &line : c.lines)
        pass2(f.m, line.c_str());
    EXPECT_EQ(f.Trace(), c.trace) << c.claim;
    // Taken once into a variable, because it is used twice and Err gives just the messages that
    // came since it was last asked, as the repeated calls in Wordlimits rely on. Trace works the
    // same way.
    std::string err = f.Err();
    EXPECT_EQ(Messages(err), c.errors) << c.claim << "\n" << err;
    EXPECT_EQ(f.m->run.errflag, c.errors[0] ? 1 : 0) << c.claim;
}

INSTANTIATE_TEST_SUITE_P(Cases, Textlines, ::testing::ValuesIn(Textcases));

// A null line is the end of input. The held word ab is not sent even then, and the need call is
// the one call that comes.
TEST(Textlines, EndOfInputSendsOnlyNeed)
{
    Fixture f;
    pass2(f.m, "ab\\c");
    pass2(f.m, nullptr);
    // As many lines as there can be, so that the last page is finished whatever its length.
    EXPECT_EQ(f.Trace(), C(-2, "need", INT16_MAX));
}

// A blank line is not a line to centre: two of them leave the count at 2, and the first line with
// text takes it to 1.
TEST(Textlines, BlankLinesLeaveTheCentreCount)
{
    Fixture f;
    f.m->text.centre = 2;
    pass2(f.m, "");
    pass2(f.m, " \t");
    EXPECT_EQ(f.m->text.centre, 2);
    pass2(f.m, "a");
    EXPECT_EQ(f.m->text.centre, 1);
}

TEST(Textlines, FontEscapesSetCurrentAndPreviousFont)
{
    Fixture f;
    pass2(f.m, "\\fBbold\\fP word");
    EXPECT_EQ(f.m->text.font, 'R');
    EXPECT_EQ(f.m->text.prevfont, 'R');
    pass2(f.m, "\\fI\\fB");
    EXPECT_EQ(f.m->text.font, 'B');
    EXPECT_EQ(f.m->text.prevfont, 'I');
    pass2(f.m, "\\f(PQ"); // a name that begins with P selects the previous font
    EXPECT_EQ(f.m->text.font, 'I');
    pass2(f.m, "\\fB\\fP\\fP"); // P twice keeps the same font
    EXPECT_EQ(f.m->text.font, 'I');
    EXPECT_EQ(f.m->text.prevfont, 'I');
    EXPECT_EQ(f.m->run.errflag, 0);
}

TEST(Textlines, AnUndefinedFontIsReportedAndNotSelected)
{
    Fixture f;
    // Undoes the constructor's mark for one font. B is then known but not defined, which has its
    // own message, different from the "unknown font" of a letter that is not in the table.
    f.m->run.fonts[0].defined = 0; // B
    pass2(f.m, "\\fBx");
    EXPECT_EQ(f.m->text.font, 'R');
    EXPECT_EQ(Messages(f.Err()), " font undefined B");
}

// \k stores the width of the pending line times the width unit: 24 * -1 = -24 with no line, 24 * 3
// = 72 with three columns.
TEST(Textlines, MarkSetsTheRegisterFromThePendingLine)
{
    Fixture f;
    f.m->run.widthunit = 24;
    pass2(f.m, "\\kx"); // no line pending: -1 columns
    EXPECT_EQ(f.Value("x"), -24);
    f.m->out.Linewidth = 3;
    pass2(f.m, "\\k(yy");
    EXPECT_EQ(f.Value("yy"), 72);
    f.m->run.widthunit = 1e9; // far past 16 bits: the low 16 bits of the truncated product
    f.m->out.Linewidth = 4;
    pass2(f.m, "\\kx");
    // 4 * 1e9 is 61035 * 65536 + 10240, so the register holds 10240.
    EXPECT_EQ(f.Value("x"), To16(4e9));
}

// The trap text is a list of names, each after a comma. Under PKG_MAN fP brings back the previous
// font and tP sends toindent; under PKG_MS tP acts but fP does not. Names such as xx are passed
// over. With PKG_NONE the trap is reported and stays set.
TEST(Textlines, InputTrapActsByPackageKind)
{
    struct {
        int16_t kind;
        const char *trap;
        const char *trace; // after the word
        char font;         // afterwards
        // The trap flag afterwards. It also chooses the expected message, which can be spelled out
        // with ",tP" because the one case that stays has that text.
        int16_t stays;
    } cases[] = {
        {PKG_MAN, ",fP", "", 'B', 0},
        {PKG_MAN, ",tP", "-2|toindent|(none)|0\n", 'R', 0},
        {PKG_MAN, ",xx,fP,tP", "-2|toindent|(none)|0\n", 'B', 0},
        {PKG_MS, ",fP,tP", "-2|toindent|(none)|0\n", 'R', 0},
        {PKG_MS, ",xx", "", 'R', 0},
        {PKG_NONE, ",tP", "", 'R', 1},
    };
    for (auto &c : cases) {
        Fixture f;
        f.m->run.pkgkind = c.kind;
        pass2(f.m, "\\fBa\\fR"); // the previous font is now B
        // Set only after the first line, since a trap acts at the end of a text line and would
        // otherwise go off on the line that prepares the fonts.
        strcpy(f.m->text.trap, c.trap);
        f.m->text.hastrap = 1;
        pass2(f.m, "a"); // a plain roman line, but the trap needs the scan
        EXPECT_EQ(f.Trace(), W(1, "a") + W(1, "a") + c.trace) << c.kind << c.trap;
        // Before the trap the current font is R and the previous one B, so B here means that fP
        // acted and R that it did not.
        EXPECT_EQ(f.m->text.font, c.font) << c.kind << c.trap;
        EXPECT_EQ(f.m->text.hastrap, c.stays) << c.kind << c.trap;
        EXPECT_EQ(Messages(f.Err()), c.stays ? " failed .it: ,tP" : "") << c.kind << c.trap;
    }
}

// The order matters: the sentence gap and the no-fill flush belong to the line just read, and
// toindent must come after them to act on what follows.
TEST(Textlines, TheTrapActsAfterTheLineEnd)
{
    Fixture f;
    f.m->run.pkgkind = PKG_MS;
    f.m->text.fill = 0;
    strcpy(f.m->text.trap, ",tP");
    f.m->text.hastrap = 1;
    pass2(f.m, "end.");
    EXPECT_EQ(f.Trace(), W(4, "end.") + Sentence + Flush + C(-2, "toindent"));
    pass2(f.m, "x"); // the trap is gone: the plain line takes the fast path
    EXPECT_EQ(f.Trace(), W(1, "x") + Flush);
}

// The fast path against the general path: in font B in mode n the general path takes every
// line, and stores the same bytes as roman. On lines of words, blanks, tabs, hyphens, escapes
// and odd bytes, with the translation table as it starts and with plain bytes moved, both
// send the same calls and the same messages.
const char *const Linepieces[] = {
    "a",
    "word",
    "end.",
    "x.)",
    "\"",
    " ",
    "  ",
    "   ",
    "\t",
    "-",
    "a-b",
    "\\e",
    "\\(em",
    "\\",
    "\x01",
    "\x7F",
    "\xE9",
    "sixteen-byte-run",
    "0123456789abcdef0",
};

// Joins up to 11 pieces without separators, so neighbours form new input: a lone backslash before
// "a" makes an escape. No piece gives an empty line. About one piece in 40 is a run of 250 to 259
// letters, on both sides of the 255-byte limit.
std::string Plainline(std::mt19937 &rng)
{
    std::string s;
    int n = (int)(rng() % 12);
    for (int i = 0; i < n; i++) {
        if (rng() % 40 == 0)
            s += std::string(250 + rng() % 10, 'w'); // about the longest word
        else
            s += Linepieces[rng() % (sizeof Linepieces / sizeof Linepieces[0])];
    }
    return s;
}

TEST(Fastpath, SendsWhatTheGeneralPathSends)
{
    // The seed is constant and the sequence of mt19937 is laid down by the C++ standard, so a
    // failing line comes back on the next run.
    std::mt19937 rng(5);
    for (int moved = 0; moved < 2; moved++) {
        for (int i = 0; i < 3000; i++) {
            std::string line = Plainline(rng);
            std::string trace[2], err[2];
            for (int general = 0; general < 2; general++) {
                // A new run for each line and path, so that a word too long or an unfinished state
                // in one line cannot colour the next comparison.
                Fixture f;
                f.m->text.fill = 0;
                // Both fonts need the same hyphen. The entry is looked up by font, and its error
                // message names the font, so with one missing the two paths would differ for a
                // reason that has nothing to do with them.
                f.Hyphen('R', "-", 1);
                f.Hyphen('B', "-", 1);
                Seekchar(f.m, "em", 2, "--", 1);
                Seekchar(f.m, "e", 1, "\\", 1);
                f.m->text.tabs[0] = 8;
                f.m->text.ntabs = 1;
                // The second round moves a letter that occurs in "word" and a byte above 127, so
                // that the fast path has to translate and cannot pass the input through as it
                // stands.
                if (moved) {
                    f.m->run.trtab['o'] = '0';
                    f.m->run.trtab[0xE9] = 'e';
                }
                f.m->text.font = general ? 'B' : 'R';
                pass2(f.m, line.c_str());
                trace[general] = f.Trace();
                err[general] = Messages(f.Err());
            }
            EXPECT_EQ(trace[0], trace[1]) << line;
            EXPECT_EQ(err[0], err[1]) << line;
        }
    }
}

// Untraced, the fast path hands its words and gaps to the quick way of the output pass, the
// general path its own copies: filled documents of such lines, in lines short enough to break
// often, must come out the same.
TEST(Fastpath, WritesWhatTheGeneralPathWrites)
{
    std::mt19937 rng(7);
    for (int doc = 0; doc < 300; doc++) {
        std::vector<std::string> lines;
        for (int i = 0; i < 30; i++)
            lines.push_back(Plainline(rng));
        // Line lengths from 20 to 79 columns, the same for both paths of a document.
        int16_t linelen = (int16_t)(20 + rng() % 60);
        std::string out[2], err[2];
        for (int general = 0; general < 2; general++) {
            Fixture f;
            // Takes back the trace function set by the constructor, so that the calls produce real
            // output for Out to return.
            f.m->out.Trace = nullptr;
            f.m->out.Linelen = linelen;
            f.Hyphen('R', "-", 1);
            f.Hyphen('B', "-", 1);
            Seekchar(f.m, "em", 2, "--", 1);
            if (doc % 2) f.m->run.trtab['o'] = '0';
            f.m->text.font = general ? 'B' : 'R';
            // All 30 lines go through one run, so the line being filled carries over from one
            // input line to the next and differences add up.
            for (const std::string &line : lines)
                pass2(f.m, line.c_str());
            // The end of input must be signalled before the output is read, so that the last page
            // is finished in both results.
            pass2(f.m, nullptr);
            out[general] = f.Out();
            err[general] = Messages(f.Err());
        }
        EXPECT_EQ(out[0], out[1]) << "document " << doc;
        EXPECT_EQ(err[0], err[1]) << "document " << doc;
    }
}

// The table changes between text lines of one run: a becomes x, then a again. Anything the fast
// path remembers about the table must be renewed after each .tr, or the second or third ab would
// come out wrong.
TEST(Fastpath, TranslatesByTheTableAsItIsAfterEachTr)
{
    Fixture f;
    f.m->text.fill = 0;
    pass2(f.m, "ab");
    pass2(f.m, ".tr ax");
    pass2(f.m, "ab");
    pass2(f.m, ".tr aa");
    pass2(f.m, "ab");
    EXPECT_EQ(f.Trace(), W(2, "ab") + Flush + W(2, "xb") + Flush + W(2, "ab") + Flush);
}

// Plain bytes found sixteen at a time, against a look at each byte, from every start in every
// text: runs that end in each place, at the end of the text and past sixteen bytes.
TEST(Fastpath, PlainRunsEndAtTheFirstOtherByte)
{
    std::mt19937 rng(9);
    // Bytes mixed into the text to end runs. The expected length does not rest on this list: it
    // comes from Plainbyte, since the ordinary bytes drawn from '!' to '~' can also be a hyphen or
    // a backslash.
    const char odd[] = {' ', '\t', '\\', '-', '\x01', '\x7F', '\x80', '\xFF'};
    for (int i = 0; i < 2000; i++) {
        std::string s;
        size_t len = rng() % 70;
        // In odd rounds about one byte in 6 comes from the odd list, which gives short runs; in
        // even rounds one in 60, which gives runs well past sixteen bytes.
        for (size_t k = 0; k < len; k++)
            s += rng() % (i % 2 ? 6 : 60) ? (char)('!' + rng() % 94) : odd[rng() % sizeof odd];
        const char *begin = s.c_str(), *end = begin + s.size();
        // A probe carried along a scan that goes on in steps of 1 to 3 and now and then back,
        // as the general path starts again at a word that the fast path gave up; and a fresh
        // one for each start.
        Probe scan = {nullptr, 0};
        // The start may equal the end, where the run must be 0. One step in eight stays in place,
        // asking the carried probe the same question twice.
        for (const char *p = begin; p <= end; p += rng() % 8 ? 1 + rng() % 3 : 0) {
            // Goes back up to 19 bytes, cut off at the start of the text. The scan still ends:
            // forward steps average 1.75 bytes and backward ones at most about 1.2.
            if (rng() % 8 == 0) p -= std::min<size_t>((size_t)(p - begin), rng() % 20);
            size_t want = 0;
            while (p + want < end && Plainbyte((unsigned char)p[want]))
                want++;
            Probe fresh = {nullptr, 0};
            ASSERT_EQ(Plainrun(p, begin, end, &fresh), want) << s << " from " << p - begin;
            // What the carried probe remembers from earlier starts must never change the answer,
            // even when the scan has gone back behind them.
            ASSERT_EQ(Plainrun(p, begin, end, &scan), want) << s << " from " << p - begin;
        }
    }
}

// Words of the limit and one more, on both paths.
TEST(Wordlimits, TheFastPathTakes255BytesAndDropsTheLineAfterMore)
{
    // The word ab was sent before the long word was met, so it stays in the trace; cd and the
    // flush after the 256-byte word are lost with the rest of the line.
    Fixture f;
    f.m->text.fill = 0;
    pass2(f.m, ("ab " + std::string(255, 'x') + " cd").c_str());
    EXPECT_EQ(f.Trace(), W(2, "ab") + W(255, std::string(255, 'x')) + W(2, "cd") + Flush);
    pass2(f.m, ("ab " + std::string(256, 'x') + " cd").c_str());
    EXPECT_EQ(f.Trace(), W(2, "ab")); // no end-of-line steps either
    EXPECT_NE(f.Err().find(": word too long - "), std::string::npos);
}

TEST(Wordlimits, MarkedWordsFitUpTo255Bytes)
{
    // The limit counts stored bytes, marks included. Mode e stores 3 bytes for a bold letter, so
    // 85 * 3 = 255; bold in mode b stores 5, so 51 * 5 = 255; an underlined letter takes 3, so 85
    // again.
    struct {
        char mode, font;
        int fits;         // characters
        const char *next; // the next word q afterwards, marked
    } cases[] = {
        {'n', 'B', 255, "q"},
        {'e', 'B', 85,
         "\x1b"
         "Bq"},
        {'b', 'B', 51, "q\bq\bq"},
        {'b', 'I', 85, "_\bq"},
        {'n', 'I', 255, "q"},
    };
    for (auto &c : cases) {
        for (int n = c.fits; n <= c.fits + 1; n++) {
            Fixture f;
            f.m->text.fill = 0;
            f.m->run.fontmode = c.mode;
            f.m->text.font = c.font;
            pass2(f.m, std::string(n, 'a').c_str());
            std::string trace = f.Trace();
            std::string err = f.Err();
            if (n == c.fits) {
                EXPECT_EQ(f.m->text.wordlen, 255) << c.mode << c.font << n;
                // The width is n, the number of characters, while the word is 255 bytes long. The
                // expected bytes are read from the word buffer, which still holds them after the
                // word has been sent.
                EXPECT_EQ(trace, W(n, f.m->text.word) + Flush) << c.mode << c.font << n;
                EXPECT_EQ(err, "");
            } else {
                // The rest of the line is dropped, with no end-of-line steps; the next
                // word starts afresh.
                EXPECT_EQ(trace, "") << c.mode << c.font << n;
                EXPECT_EQ(Messages(err), " word too long");
                // Shows that the dropped word leaves nothing behind: neither its bytes nor its
                // width appear in q.
                pass2(f.m, "q");
                EXPECT_EQ(f.Trace(), W(1, c.next) + Flush) << c.mode << c.font;
            }
        }
    }
}

TEST(Wordlimits, LongLinesFromMacrosNeverOverflow)
{
    Fixture f;
    Seekstr(f.m, "x", "abc", 1);
    // The string does not fit in front of the 502 characters after it, so it is dropped and the
    // rest is still formatted. Its 500 letters are then too long for a word, which gives the
    // second message and drops z as well.
    pass2(f.m, ("\\*x" + std::string(500, 'y') + " z").c_str());
    EXPECT_EQ(Messages(f.Err()), " line too long word too long");
    EXPECT_EQ(f.Trace(), "");
    pass2(f.m, ("\\fB" + std::string(500, 'y')).c_str());
    EXPECT_EQ(Messages(f.Err()), " word too long");
    // A fast-path line: the leading blank flushes and sends the empty word, the 300 blanks give
    // one gap, and then the word fails. Those calls remain in the trace.
    pass2(f.m, (std::string(300, ' ') + std::string(300, 'y')).c_str());
    EXPECT_EQ(Messages(f.Err()), " word too long");
    EXPECT_EQ(f.Trace(), Flush + W(0, "") + C(-1, "gap", 300));
}

// Stored bytes of Addchars, byte for byte.
struct Markcase {
    const char *claim;
    // A font of 0 stands for no font and must store plain bytes even in mode b.
    char mode, font;
    std::string in;
    std::string stored;
};

const Markcase Markcases[] = {
    {"bold in mode e prefixes every byte", 'e', 'B', "ab",
     "\x1b"
     "Ba\x1b"
     "Bb"},
    {"bold in mode b strikes every byte three times", 'b', 'B', "ab", "a\ba\bab\bb\bb"},
    {"bold in mode n is plain", 'n', 'B', "ab", "ab"},
    {"italic in mode b underlines letters and digits only", 'b', 'I', "a1.", "_\ba_\b1."},
    {"italic in mode e prefixes letters and digits only", 'e', 'I', "a1.", "\x1bIa\x1bI1."},
    {"italic punctuation and blanks stay unmarked", 'b', 'I', "a .b", "_\ba ._\bb"},
    {"bold punctuation and blanks are marked", 'e', 'B', ". ",
     "\x1b"
     "B.\x1b"
     "B "},
    {"a backspace in bold mode b is struck three times", 'b', 'B', "o\b+",
     "o\bo\bo\b\b\b\b\b+\b+\b+"},
    {"roman is plain in every mode", 'e', 'R', "ab", "ab"},
    {"no font is plain", 'b', 0, "ab", "ab"},
    {"bytes of 128 and more are not letters to italic", 'b', 'I', "\xE9", "\xE9"},
};

class Marks : public ::testing::TestWithParam<Markcase>
{
};

// Calls Addchars directly, past pass2, so neither translation nor table widths come in.
TEST_P(Marks, StoresTheseBytes)
{
    const Markcase &c = GetParam();
    Fixture f;
    f.m->run.fontmode = c.mode;
    f.m->text.font = c.font;
    EXPECT_EQ(Addchars(f.m, c.in.data(), (int)c.in.size()), 0) << c.claim;
    EXPECT_EQ(std::string(f.m->text.word, f.m->text.wordlen), c.stored) << c.claim;
    // The word must stay ended by a 0 at its length, since it is also read as a C string.
    EXPECT_EQ(f.m->text.word[f.m->text.wordlen], 0) << c.claim;
    // Addchars stores bytes and leaves the width alone; adding it up is left to the caller.
    EXPECT_EQ(f.m->text.wordwidth, 0) << c.claim;
}

INSTANTIATE_TEST_SUITE_P(Cases, Marks, ::testing::ValuesIn(Markcases));

// The byte is translated once and then struck three times. Were the marks made first, the table
// would be applied to bytes already marked, backspaces included.
TEST(Marks, TranslationComesBeforeTheMarks)
{
    Fixture f;
    f.m->run.fontmode = 'b';
    f.m->text.font = 'B';
    f.m->run.trtab['a'] = 'x';
    pass2(f.m, "a");
    EXPECT_EQ(f.Trace(), W(1, "x\bx\bx"));
}

// The three table bytes become 15 stored ones, five for each, the backspace among them. The width
// stays the 1 of the table entry.
TEST(Marks, ASpecialCharacterInBoldIsStruckByteByByte)
{
    Fixture f;
    f.m->run.fontmode = 'b';
    f.m->text.font = 'B';
    Seekchar(f.m, "ob", 1, "o\b+", 1);
    pass2(f.m, "\\(ob");
    EXPECT_EQ(f.Trace(), W(1, "o\bo\bo\b\b\b\b\b+\b+\b+"));
}

TEST(Marks, AFailingTestKeepsWhatWasStoredBeforeIt)
{
    // Room is tested for each group of bytes by itself: the two bytes of a prefix or underline,
    // the byte, and the four bytes of the overstrikes. A group that does not fit is left out
    // whole, but groups before it stay. Bold in mode b from 252 thus stores the letter, reaches
    // 253, and stops there because 253 + 4 is past 255.
    struct {
        char mode, font;
        int16_t start;  // word length before the call
        const char *in; // two bytes
        int16_t after;  // word length after the failure
    } cases[] = {
        {'e', 'B', 253, "a", 255},  // the prefix fits, the byte does not
        {'e', 'B', 252, "ab", 255}, // a is stored whole, the prefix of b does not fit
        {'b', 'B', 252, "a", 253},  // the byte fits, its overstrikes do not
        {'b', 'I', 254, "a", 254},  // the underline does not fit
        {'n', 'R', 254, "ab", 255},
    };
    for (auto &c : cases) {
        Fixture f;
        f.m->run.fontmode = c.mode;
        f.m->text.font = c.font;
        // Fills the word by hand up to the starting length without ending it by a 0, which
        // Addchars has to write even when it fails.
        memset(f.m->text.word, 'w', (size_t)c.start);
        f.m->text.wordlen = c.start;
        EXPECT_EQ(Addchars(f.m, c.in, (int)strlen(c.in)), 1) << c.mode << c.font << c.start;
        EXPECT_EQ(f.m->text.wordlen, c.after) << c.mode << c.font << c.start;
        EXPECT_EQ(f.m->text.word[f.m->text.wordlen], 0);
        EXPECT_NE(f.Err().find(": word too long - "), std::string::npos);
        EXPECT_EQ(f.m->run.errflag, 1);
    }
}

} // namespace
