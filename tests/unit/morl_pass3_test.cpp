// Unit tests of the output pass: call sequences fed to pass3, the written bytes compared whole.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "morl/morl.h"
#include "morl/pass3/word.h"

namespace
{

// One step of a sequence: a pass3 call, or a change made to the state between calls.
struct Step {
    // The width in columns for a word, or one of the negative CMD_ codes for a command or message.
    int16_t len;
    const char *word;
    const char *sarg;
    int16_t narg;
    // When this is set, Run calls it and ignores the other fields.
    void (*poke)(Morl *m);
};

// A word, its width taken as its length.
Step W(const char *w, int16_t narg = 0)
{
    // Byte count and width agree only because the words given here hold nothing but printing
    // characters; a word with overstrikes would need its width stated apart.
    return {(int16_t)strlen(w), w, nullptr, narg, nullptr};
}
Step Brk(const char *w, int16_t narg = 0, const char *sarg = nullptr)
{
    // A command of the breaking kind. The code matters as well as the name, since this kind also
    // sets Padright, whether or not a line is ended.
    return {CMD_BREAK, w, sarg, narg, nullptr};
}
Step Keep(const char *w, int16_t narg = 0, const char *sarg = nullptr)
{
    return {CMD_KEEP, w, sarg, narg, nullptr};
}
Step Poke(void (*f)(Morl *m))
{
    // The zero length is a filler; Run looks at poke first, so no empty word is sent.
    return {0, nullptr, nullptr, 0, f};
}

// Control bytes shown by name, a newline also kept so that a diff reads line by line.
std::string Show(const std::string &s)
{
    // Bytes are read as unsigned char so that one above 0x7f prints as two hex digits; "<x1B>" is
    // five characters and fits the eight-byte buffer with its end.
    std::string r;
    for (unsigned char c : s) {
        if (c == '\n')
            r += "<NL>\n";
        else if (c == '\f')
            r += "<FF>";
        else if (c < 0x20 || c >= 0x7f) {
            char b[8];
            snprintf(b, sizeof b, "<x%02X>", c);
            r += b;
        } else
            r += (char)c;
    }
    return r;
}

std::string Sp(int n)
{
    return std::string(n, ' ');
}

// The top of page 1 with the initial margins: two blank lines, no header, two blank lines.
const std::string TOP1 = "\n\n\n\n\n";

// Each test gets a zeroed Morl whose output and messages go to memory streams, so that whole texts
// can be compared. Tests with a table of cases call TearDown and SetUp themselves between cases,
// and the framework's own TearDown then releases the last set.
struct Pass3 : ::testing::Test {
    Morl *m = nullptr;
    char *outbuf = nullptr, *errbuf = nullptr;
    size_t outsize = 0, errsize = 0;
    FILE *out = nullptr, *err = nullptr;

    void SetUp() override
    {
        // The state starts as all zeros before Morlinit. The two streams must exist before that
        // call, because it is handed them, and Setupshared follows on the initialised state.
        m = (Morl *)calloc(1, sizeof(Morl));
        out = open_memstream(&outbuf, &outsize);
        err = open_memstream(&errbuf, &errsize);
        Morlinit(m, "morl", stdin, out, err);
        Setupshared(m);
    }
    void TearDown() override
    {
        // The streams are closed before their buffers are freed, since closing may still write
        // into them and may move them.
        fclose(out);
        fclose(err);
        free(outbuf);
        free(errbuf);
        free(m);
    }
    // State carries over from step to step and from one Run to the next, so a test can inspect
    // fields in between and then go on with the same pending line.
    void Run(const std::vector<Step> &steps)
    {
        for (const Step &s : steps) {
            if (s.poke)
                s.poke(m);
            else
                pass3(m, s.len, s.word, s.sarg, s.narg);
        }
    }
    // The flush brings outbuf and outsize up to date. The result is all the output since SetUp,
    // not just what was added since the last call, so later comparisons must include the earlier
    // text.
    std::string Out()
    {
        fflush(out);
        return std::string(outbuf, outsize);
    }
    std::string Err()
    {
        fflush(err);
        return std::string(errbuf, errsize);
    }
};

// Setting the line length directly keeps Padright as it was, which a command would change.
void Line20(Morl *m)
{
    m->out.Linelen = 20;
}
// A nonzero outswitch holds back the output. The layout that uses it expects nothing of page 1,
// yet finds the next header numbered 2.
void Switchon(Morl *m)
{
    m->run.outswitch = 1;
}
void Switchoff(Morl *m)
{
    m->run.outswitch = 0;
}

// Three of these on one header line make 1500 characters, well past the 511 that a pending text
// line may hold, so titles are not bound by that limit.
const std::string T500(500, 't');

// A case is a sequence run on a fresh state, the exact bytes it must write, and a claim that names
// it when the comparison fails.
struct Layout {
    const char *claim;
    std::vector<Step> steps;
    std::string expected;
};

// A short page: Pagelen 13 leaves text lines 6 to 8; a page is then 12 newlines.
const std::vector<Step> SHORT = {Brk("linelen", 10), Brk("pagelen", 13)};
// The set-up commands come first so that they act before any word is pending. Being breaking
// commands they also set Padright to 1, which decides where an adjusted line after them puts its
// remainder.
std::vector<Step> Short(std::vector<Step> rest)
{
    std::vector<Step> v = SHORT;
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
}
// The bottom of a short page with no footer titles: two blank lines, the footer, one blank.
const std::string BOT10 = "\n\n" + Sp(10) + "\n\n";
// The top of a later short page with no header titles.
const std::string TOP10 = "\f\n\n" + Sp(10) + "\n\n\n";

// Expected texts follow from the widths. With a line length of 78 and a title of 5 characters, 73
// blanks are left: 36 go left and 37 right. In the 20-column cases "aaa bbb ccc" takes 11, so 9
// blanks are shared by two gaps: 4 more each and 1 over, giving 6 and 5 blanks when the left gap
// is favoured, 5 and 6 when the right one is. Sequences without a closing flush or page fill would
// leave their last line pending and unseen.
const Layout Layouts[] = {
    {"fph puts the header on page 1, the first % of a title being the page number",
     {Keep("fph", 1), Keep("CH", 0, "= % -"), W("x"), Brk("flush")},
     "\n\n" + Sp(36) + "= 1 -" + Sp(37) + "\n\n\nx\n"},
    {"a second % of a title is written unchanged",
     {Keep("fph", 1), Keep("LH", 0, "p%"), Keep("RH", 0, "%%x"), W("x"), Brk("flush")},
     "\n\np1" + Sp(36) + Sp(37) + "1%x\n\n\nx\n"},
    {"a title command without text clears the title",
     {Keep("fph", 1), Keep("CH", 0, "abc"), Keep("CH"), W("x"), Brk("flush")},
     "\n\n" + Sp(78) + "\n\n\nx\n"},
    {"titles wider than the line run together",
     {Brk("linelen", 10), Keep("fph", 1), Keep("LH", 0, "aaaaaa"), Keep("CH", 0, "bbbbbb"),
      Keep("RH", 0, "cccccc"), W("x"), Brk("flush")},
     "\n\naaaaaabbbbbbcccccc\n\n\nx\n"},
    {"titles of 500 characters each run together on the header line",
     {Keep("fph", 1), Keep("LH", 0, T500.c_str()), Keep("CH", 0, T500.c_str()),
      Keep("RH", 0, T500.c_str()), W("x"), Brk("flush")},
     "\n\n" + T500 + T500 + T500 + "\n\n\nx\n"},
    {"adjusting gives the remainder to the leftmost gaps first, then alternates",
     {Poke(Line20), W("aaa"), W("bbb"), W("ccc"), W("ggggggggg"), W("h"), W("i"), W("jjjjjjjjj"),
      Brk("flush")},
     TOP1 + "aaa      bbb     ccc\nggggggggg    h     i\njjjjjjjjj\n"},
    {"after a breaking command the remainder goes to the rightmost gaps first",
     {Brk("linelen", 20), W("aaa"), W("bbb"), W("ccc"), W("ggggggggg"), W("h"), W("i"),
      W("jjjjjjjjj"), Brk("flush")},
     TOP1 + "aaa     bbb      ccc\nggggggggg     h    i\njjjjjjjjj\n"},
    {"a line ended by flush is written left-adjusted with single spaces",
     {Brk("linelen", 20), W("aaa"), W("bbb"), W("ccc"), Brk("flush")},
     TOP1 + "aaa bbb ccc\n"},
    {"with left adjustment a word that does not fit writes the line unstretched",
     {Brk("linelen", 20), Keep("left"), W("aaa"), W("bbb"), W("ccc"), W("ggggggggg"), Brk("flush")},
     TOP1 + "aaa bbb ccc\nggggggggg\n"},
    {"a word wider than the line stands alone, left-adjusted",
     {Brk("linelen", 5), W("aaaaaaaa"), W("b"), Brk("flush")},
     TOP1 + "aaaaaaaa\nb\n"},
    {"a centred line is moved right by the indent",
     {Brk("linelen", 20), Brk("indent", 4), W("abc"), Brk("center")},
     TOP1 + Sp(12) + "abc\n"},
    {"a centred line ignores left adjustment and takes the page offset once",
     {Brk("linelen", 20), Brk("pageoffset", 2), Keep("left"), W("abc"), Brk("center")},
     TOP1 + Sp(2 + 7) + "abc\n"},
    {"the page offset comes before the indent and the titles",
     {Brk("pageoffset", 3), Brk("indent", 2), Keep("fph", 1), Keep("LH", 0, "L"), W("x"),
      Brk("flush")},
     "\n\n" + Sp(3) + "L" + Sp(37) + Sp(37) + "\n\n\n" + Sp(5) + "x\n"},
    {"an adjusted line starts at the page offset and indent and ends at the line length",
     {Brk("linelen", 20), Brk("pageoffset", 2), Brk("indent", 3), W("aa"), W("bb"), W("cc"),
      W("dddddddd"), Brk("flush")},
     TOP1 + Sp(5) + "aa    bb     cc\n" + Sp(5) + "dddddddd\n"},
    {"a part sent with the hyphen width fits only if the hyphen fits too",
     {Poke(Line20), W("aaaaaaaaaaaaaaaa"), Keep("hyphen", 1, "-"), W("bbbb", 1), Brk("flush")},
     TOP1 + "aaaaaaaaaaaaaaaa-\nbbbb\n"},
    {"a part that fits joins the previous one, and the width grows by the part alone",
     {Poke(Line20), W("aaaaaaaaaaaaaaa"), Keep("hyphen", 1, "-"), W("bbb", 1), W("c"),
      Brk("flush")},
     TOP1 + "aaaaaaaaaaaaaaabbb c\n"},
    {"the hyphen acts on the very next word only",
     {Poke(Line20), W("aaaa"), Keep("hyphen", 1, "-"), W("bb", 1), W("c"), W("dddddddddddddddd"),
      Brk("flush")},
     TOP1 + "aaaabb" + Sp(13) + "c\ndddddddddddddddd\n"},
    {"a user hyphen stays in the text when the next part fits",
     {Poke(Line20), W("aaaa"), Keep("userhyphen", 1, "-"), W("bbb"), W("c"), Brk("flush")},
     TOP1 + "aaaa-bbb c\n"},
    {"a user hyphen ends the line when the next part does not fit",
     {Poke(Line20), W("aaaaaaaaaaaaaaaaa"), Keep("userhyphen", 1, "-"), W("bbbb"), Brk("flush")},
     TOP1 + "aaaaaaaaaaaaaaaaa-\nbbbb\n"},
    {"nohyphen drops a pending hyphen and restores the blank separator",
     {Poke(Line20), W("aaaaaaaaaaaaaaaa"), Keep("hyphen", 1, "-"), Keep("nohyphen"),
      W("bbbbbbbbbb"), Brk("flush")},
     TOP1 + "aaaaaaaaaaaaaaaa\nbbbbbbbbbb\n"},
    {"tabto pads to the column and joins the next word without a separator",
     {W("ab"), Keep("tabto", 6), W("cd"), W("e"), Brk("flush")},
     TOP1 + "ab    cd e\n"},
    {"tabto at or left of the line's width changes nothing",
     {W("abcdef"), Keep("tabto", 3), W("g"), Brk("flush")},
     TOP1 + "abcdef g\n"},
    {"tabto without a pending line starts one",
     {Keep("tabto", 4), W("x"), Brk("flush")},
     TOP1 + "    x\n"},
    {"space left of a tab position is never stretched",
     {Poke(Line20), W("a"), Keep("tabto", 10), W("b"), W("c"), W("dddddddddddd"), Brk("flush")},
     TOP1 + "a         b        c\ndddddddddddd\n"},
    {"gap adds fixed space on top of the separator",
     {W("a"), Keep("gap", 3), W("b"), Brk("flush")},
     TOP1 + "a   b\n"},
    {"gap of 1 adds nothing and gap without a pending line does nothing",
     {Keep("gap", 3), W("a"), Keep("gap", 1), W("b"), Brk("flush")},
     TOP1 + "a b\n"},
    {"gap of 0 or less appends nothing either",
     {W("a"), Keep("gap", 0), Keep("gap", -5), Keep("gap", INT16_MIN), W("b"), Brk("flush")},
     TOP1 + "a b\n"},
    {"the space of a gap is not stretched, only the separators",
     {Poke(Line20), W("a"), Keep("gap", 3), W("b"), W("c"), W("dddddddddddddddd"), Brk("flush")},
     TOP1 + "a          b       c\ndddddddddddddddd\n"},
    {"trailing spaces are not written",
     {W("a"), Keep("gap", 4), Brk("flush"), W("b"), W(""), Brk("flush")},
     TOP1 + "a\nb\n"},
    {"the empty word after flush gives the next word one leading space",
     {W("a"), Brk("flush"), W(""), W("b"), Brk("flush")},
     TOP1 + "a\n b\n"},
    {"an absolute temporary indent places the next line only",
     {Brk("indent", 4), Brk("tempindent", 2, ""), W("x"), Brk("flush"), W("y"), Brk("flush")},
     TOP1 + "  x\n    y\n"},
    {"a relative temporary indent never goes left of the page offset",
     {Brk("indent", 4), Brk("tempindent", -10, "-"), W("x"), Brk("flush"), W("y"), Brk("flush")},
     TOP1 + "x\n    y\n"},
    {"toindent short of the indent pads to it instead of breaking",
     {Brk("indent", 5), Brk("tempindent", -5, "-"), W("ab"), Brk("toindent"), W("text"),
      Brk("flush"), W("next"), Brk("flush")},
     TOP1 + "ab   text\n     next\n"},
    {"toindent with no pending line starts one that reaches the indent",
     {Brk("indent", 5), Brk("tempindent", -5, "-"), Brk("toindent"), W("text"), Brk("flush")},
     TOP1 + "     text\n"},
    {"toindent past the indent breaks the line",
     {Brk("indent", 5), Brk("tempindent", -5, "-"), W("abcdefg"), Brk("toindent"), W("text"),
      Brk("flush")},
     TOP1 + "abcdefg\n     text\n"},
    {"space is dropped at the start of the run, then two in a row give two blank lines",
     {Brk("space"), W("a"), Brk("flush"), Brk("space"), Brk("space"), W("b"), Brk("flush")},
     TOP1 + "a\n\n\nb\n"},
    {"space with nospace set is dropped, and yesspace lets it through",
     {W("a"), Brk("flush"), Keep("nospace"), Brk("space"), W("b"), Brk("flush"), Keep("nospace"),
      Keep("yesspace"), Brk("space"), W("c"), Brk("flush")},
     TOP1 + "a\nb\n\nc\n"},
    {"need with enough room neither breaks nor writes",
     {W("a"), Brk("need", 3), W("b"), Brk("flush")},
     TOP1 + "a b\n"},
    {"space right after a page bottom is dropped",
     Short({W("a"), Brk("flush"), W("b"), Brk("flush"), W("c"), Brk("flush"), Brk("space"), W("d"),
            Brk("flush")}),
     TOP1 + "a\nb\nc\n" + BOT10 + TOP10 + "d\n"},
    {"need breaks only without the room, then fills the page after the pending line",
     Short({W("a"), Brk("need", 7), W("b"), Brk("need", 8), W("c"), Brk("flush")}),
     TOP1 + "a b\n\n\n" + BOT10 + TOP10 + "c\n"},
    {"need 999 at the top of a page writes a whole page",
     Short({W("a"), Brk("flush"), Brk("need", 999), Brk("need", 999)}),
     TOP1 + "a\n\n\n" + BOT10 + TOP10 + "\n\n\n" + BOT10},
    {"with line spacing 2 a last line before the margin puts its blank on the next page",
     Short({Brk("vspace", 2), W("a"), Brk("flush"), W("b"), Brk("flush"), W("c"), Brk("flush")}),
     TOP1 + "a\n\nb\n" + BOT10 + TOP10 + "\nc\n\n" + BOT10},
    {"vspace 0 means single spacing",
     {Brk("vspace", 0), W("a"), Brk("flush"), W("b"), Brk("flush")},
     TOP1 + "a\nb\n"},
    {"while output is switched off pages are still counted",
     Short({Keep("CH", 0, "-%-"), Poke(Switchon), W("a"), Brk("need", 999), Poke(Switchoff), W("b"),
            Brk("flush")}),
     "\f\n\n" + Sp(3) + "-2-" + Sp(4) + "\n\n\nb\n"},
};

// A fresh state for each case matters, since margins, titles, the page number and Padright all
// outlast a flush. Messages must be empty too, so a refused step cannot hide behind output that
// happens to match.
TEST_F(Pass3, WritesLayouts)
{
    for (const Layout &c : Layouts) {
        TearDown();
        SetUp();
        Run(c.steps);
        EXPECT_EQ(Show(Out()), Show(c.expected)) << c.claim;
        EXPECT_EQ(Err(), "") << c.claim;
    }
}

// With the page length of 66 the top takes 5 lines and the bottom 4 newlines, which leaves 56 for
// text. The 57th word is there to show where the break falls.
TEST_F(Pass3, WritesTheWholeFirstPageAndStartsTheSecond)
{
    char words[57][8];
    for (int i = 0; i < 57; i++) {
        snprintf(words[i], sizeof words[i], "w%02d", i + 1);
        pass3(m, 3, words[i], nullptr, 0);
        pass3(m, CMD_BREAK, "flush", nullptr, 0);
    }
    // The top of page 1 is written out here; the 56 text lines and the bottom are added below, 5 +
    // 56 + 4 = 65 newlines in all, and the form feed takes the place of a 66th.
    std::string page = "\n\n\n\n\n";
    for (int i = 0; i < 56; i++)
        page += std::string(words[i]) + "\n";
    page += "\n\n" + Sp(78) + "\n\n";
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 65);
    // The second page opens with a form feed and, unlike the first, carries a header line even
    // though fph was not given; with no titles set that line is 78 blanks.
    page += "\f\n\n" + Sp(78) + "\n\n\nw57\n";
    EXPECT_EQ(Show(Out()), Show(page));
    EXPECT_EQ(m->out.Pageno, 2);
    EXPECT_EQ(m->out.Lineno, 7);
}

// The title's 5 characters leave 73 of 78 columns; the odd blank goes to the right, so the title
// sits one half column left of the middle.
TEST_F(Pass3, HeaderCentreTitleStandsInColumns37To41)
{
    Run({Keep("fph", 1), Keep("CH", 0, "abcde"), W("x"), Brk("flush")});
    // Skips the two newlines above the header and takes its 78 columns with the closing newline.
    std::string line = Out().substr(2, 79);
    EXPECT_EQ(line.find("abcde"), 36u);
    EXPECT_EQ(line, Sp(36) + "abcde" + Sp(37) + "\n");
}

// The widest line the 16-bit values allow: the page offset at its least, the length at its most.
void Widest(Morl *m)
{
    m->out.Linelen = INT16_MAX;
    m->out.Pageoffset = INT16_MIN;
    // So short a page is full after one text line, which makes the footer follow x at once.
    m->out.Pagelen = 7;
}

TEST_F(Pass3, TheTitleLineSpacesWrapAt16Bits)
{
    // The left space is 32767; the right space, 32768, wraps to a negative count and
    // writes nothing, so the footer is exactly Linelen blanks.
    Run({Poke(Widest), W("x"), Brk("flush")});
    // The blanks to share are 32767 - (-32768) = 65535. Half of that, rounded down, is 32767 and
    // still fits 16 bits; the rest, 32768, is one too many. The negative page offset puts no
    // blanks before x either.
    EXPECT_EQ(Show(Out()), Show(TOP1 + "x\n\n\n" + Sp(INT16_MAX) + "\n"));
}

// A need of 999 cannot be met on the page, so it ends the pending line and fills the page down to
// its footer. The title keeps its % as text and is filled in anew for each page, so one CF command
// serves both footers.
TEST_F(Pass3, FooterShowsThePageNumberOfItsOwnPage)
{
    Run(Short({Keep("CF", 0, "%"), W("a"), Brk("need", 999), W("b"), Brk("need", 999)}));
    // The line length of 10 less the one digit leaves 9 blanks, 4 before it and 5 after.
    std::string foot1 = "\n\n" + Sp(4) + "1" + Sp(5) + "\n\n";
    std::string foot2 = "\n\n" + Sp(4) + "2" + Sp(5) + "\n\n";
    EXPECT_EQ(Show(Out()), Show(TOP1 + "a\n\n\n" + foot1 + TOP10 + "b\n\n\n" + foot2));
}

// Fills the pending line to exactly 511 bytes, the most it may hold.
void Fill511(Morl *m)
{
    static const std::string a(255, 'a');
    // The line length is far above the 511 columns used, so both words stay on one pending line:
    // 255 + 1 + 255 = 511.
    pass3(m, CMD_BREAK, "linelen", nullptr, 2000);
    pass3(m, 255, a.c_str(), nullptr, 0);
    pass3(m, 255, a.c_str(), nullptr, 0);
}

// A case holds the step that no longer fits on a full line and the whole message expected for it,
// which repeats the arguments of the refused call.
struct Toobig {
    const char *claim;
    std::vector<Step> steps;
    std::string message;
};

// The separator and "b" would bring the line to 513 bytes. A gap of 2 appends a single blank,
// since a gap of n adds n - 1, and so reaches just 512, the smallest excess there is. The tab to
// 600 would add 89 blanks.
const Toobig Toobigs[] = {
    {"a word with its separator",
     {W("b")},
     "morl: pass3, len=1, word=\"b\", sarg=\"\", narg=0 - output line too big\n"},
    {"the space of gap",
     {Keep("gap", 2)},
     "morl: pass3, len=-1, word=\"gap\", sarg=\"\", narg=2 - output line too big\n"},
    {"the space of tabto",
     {Keep("tabto", 600)},
     "morl: pass3, len=-1, word=\"tabto\", sarg=\"\", narg=600 - output line too big\n"},
};

TEST_F(Pass3, RefusesAppendsThatWouldReachTheBufferSize)
{
    for (const Toobig &c : Toobigs) {
        TearDown();
        SetUp();
        Fill511(m);
        // Stops the test if the line is not exactly full, because the refusals below would then
        // say nothing about the limit.
        ASSERT_EQ(m->out.Outlen, 511) << c.claim;
        Run(c.steps);
        EXPECT_EQ(Err(), c.message) << c.claim;
        EXPECT_EQ(m->run.errflag, 1) << c.claim;
        // The pending line stays as it was and is written whole by the next break.
        EXPECT_EQ(m->out.Outlen, 511) << c.claim;
        // Flushing shows that the refusal left the bytes themselves alone, not just their count,
        // and that the line can still be written.
        pass3(m, CMD_BREAK, "flush", nullptr, 0);
        EXPECT_EQ(Out(), TOP1 + std::string(255, 'a') + " " + std::string(255, 'a') + "\n")
            << c.claim;
    }
}

// The relative indent of -600 cancels the indent of 600, so "a" starts at column 0. To reach the
// indent toindent would have to add 599 blanks to a line of one byte, past the 511 allowed; it is
// refused as a whole and Outlen stays 1.
TEST_F(Pass3, ToindentSpacesAreRefusedPastTheBufferSize)
{
    Run({Brk("indent", 600), Brk("tempindent", -600, "-"), W("a"), Brk("toindent")});
    EXPECT_EQ(Err(), "morl: pass3, len=-2, word=\"toindent\", sarg=\"\", narg=0 - output line "
                     "too big\n");
    EXPECT_EQ(m->out.Outlen, 1);
}

// The refusal must come before a line is begun. Otherwise the next word would find a pending line
// and be set off from it by a blank.
TEST_F(Pass3, RefusesAWordLongerThanTheBufferAsFirstWord)
{
    std::string big(600, 'x');
    pass3(m, 600, big.c_str(), nullptr, 0);
    EXPECT_EQ(Err(), "morl: pass3, len=600, word=\"" + big +
                         "\", sarg=\"\", narg=0 - output "
                         "line too big\n");
    // A width of -1 stands for no pending line. It differs from the empty line that an empty word
    // starts, after which "ok" would come out with a blank in front.
    EXPECT_EQ(m->out.Linewidth, -1);
    Run({W("ok"), Brk("flush")});
    EXPECT_EQ(Out(), TOP1 + "ok\n");
}

// On a full line the waiting hyphen would be byte 512. It is refused when the next part forces the
// break, and the part that caused the break is lost with that call.
TEST_F(Pass3, AHyphenThatDoesNotFitIsReportedOnceAndDropped)
{
    Fill511(m);
    m->out.Linelen = 512; // so that the next part does not fit and the break adds the hyphen
    Run({Keep("hyphen", 1, "-"), W("bbbbb")});
    // The message shows the call being handled, which is the word that forced the break, and not
    // the earlier hyphen command.
    EXPECT_EQ(Err(), "morl: pass3, len=5, word=\"bbbbb\", sarg=\"\", narg=0 - output line too "
                     "big\n");
    // The top of the page is already out at this point although the text line itself was held
    // back.
    EXPECT_EQ(Out(), TOP1);
    // Later breaks write the line without the hyphen instead of failing for ever.
    Run({Brk("flush")});
    // The line comes out whole and "bbbbb" is absent: it was not appended when the hyphen was
    // refused.
    EXPECT_EQ(Out(), TOP1 + std::string(255, 'a') + " " + std::string(255, 'a') + "\n");
    EXPECT_EQ(m->run.errflag, 1);
}

// The length carries the command's kind, as some words are tried as breaking commands and others
// as keeping ones.
struct Unknown {
    int16_t len;
    const char *word;
};

TEST_F(Pass3, ReportsUnknownCommandWords)
{
    // "LHX" passes the title pattern but is no title; the others begin like commands.
    const Unknown words[] = {{CMD_KEEP, "xyz"},  {CMD_KEEP, "LHX"},    {CMD_KEEP, "fz"},
                             {CMD_KEEP, "lz"},   {CMD_BREAK, "pagez"}, {CMD_KEEP, ""},
                             {CMD_KEEP, "n"},    {CMD_KEEP, "tx"},     {CMD_KEEP, "pag"},
                             {CMD_KEEP, "plen"}, {CMD_KEEP, "a"},      {CMD_KEEP, "f"}};
    // Messages pile up in one stream over the loop, so the expected text grows with them and is
    // compared once at the end, order included.
    std::string expected;
    for (const Unknown &u : words) {
        // The argument 7 would be visible in Linelen or Pagelen if "lz" or "pagez" were taken for
        // linelen or pagelen; both are checked below for their initial values.
        pass3(m, u.len, u.word, nullptr, 7);
        expected += "morl: pass3, len=" + std::to_string(u.len) + ", word=\"" + u.word +
                    "\", sarg=\"\", narg=7 - unknown request\n";
    }
    EXPECT_EQ(Err(), expected);
    EXPECT_EQ(m->run.errflag, 1);
    // Not even the top of the first page is written, so an unknown word does not start the page.
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(m->out.Linelen, 78);
    EXPECT_EQ(m->out.Pagelen, 66);
}

// The words are cut short or misspelt on purpose, to pin down how little of a name decides. After
// "page" one more letter is looked at: "pageloop" sets the page length and "pageout" the page
// offset, while "pagez" in the test above is refused.
TEST_F(Pass3, RecognisesCommandsByTheirFirstLetters)
{
    Run({Keep("lefty"), Brk("lin", 40), Brk("pageloop", 20), Brk("pageout", 3), Brk("ind", 2),
         Brk("vs", 3), Keep("nosy"), Keep("fp", 1)});
    EXPECT_EQ(m->out.Adjust, ADJ_LEFT);
    EXPECT_EQ(m->out.Linelen, 40);
    EXPECT_EQ(m->out.Pagelen, 20);
    EXPECT_EQ(m->out.Pageoffset, 3);
    EXPECT_EQ(m->out.Indent, 2);
    EXPECT_EQ(m->out.Vspace, 3);
    EXPECT_EQ(m->out.Firsthead, 1);
    // Adjust was set to left by "lefty" above, so finding it at both sides here shows that "bx"
    // took effect and not just that the field kept its first value.
    Run({Keep("yes"), Keep("bx")});
    EXPECT_EQ(m->out.Nospace, 0);
    EXPECT_EQ(m->out.Adjust, ADJ_BOTH);
    // "nohyphen" is taken whole before "no": it leaves Nospace alone.
    Run({Keep("nohyphen")});
    EXPECT_EQ(m->out.Nospace, 0);
    EXPECT_EQ(Err(), "");
}

// Each title gets its own name as text, so two commands that stored into the same field, or into
// each other's, would be found out.
TEST_F(Pass3, SetsAllSixTitles)
{
    const char *names[] = {"LH", "CH", "RH", "LF", "CF", "RF"};
    for (const char *n : names)
        pass3(m, CMD_KEEP, n, n, 0);
    Output *o = &m->out;
    // The order must match that of names above, as the two arrays are compared by index.
    const char *got[] = {o->LH, o->CH, o->RH, o->LF, o->CF, o->RF};
    for (int i = 0; i < 6; i++) {
        ASSERT_NE(got[i], nullptr) << names[i];
        EXPECT_STREQ(got[i], names[i]);
    }
    EXPECT_EQ(Err(), "");
}

TEST_F(Pass3, TheMessageCallReportsWithoutChangingAnything)
{
    pass3(m, CMD_MESSAGE, "doc", "hello", 12);
    pass3(m, CMD_MESSAGE, nullptr, nullptr, 3);
    EXPECT_EQ(Err(), "morl: (doc, 12) hello\nmorl: (<none>, 3) <none>\n");
    EXPECT_EQ(m->run.errflag, 0);
    EXPECT_EQ(m->out.Padright, 0);
    EXPECT_EQ(Out(), "");
}

// The trace line holds the length or code, the word, the sarg and the number, with "(none)" for a
// null pointer. The unknown "bogus" is traced like the rest, so a trace also records calls that
// are refused.
TEST_F(Pass3, TracesEveryCallBeforeActing)
{
    char *buf = nullptr;
    size_t size = 0;
    m->out.Trace = open_memstream(&buf, &size);
    Run({W("abc"),
         Brk("tempindent", -3, "-"),
         Keep("bogus"),
         {CMD_MESSAGE, nullptr, nullptr, 4, nullptr}});
    // Closing makes buf and size final before they are read. The field is then cleared so that the
    // state holds no pointer to a closed stream; TearDown closes only out and err.
    fclose(m->out.Trace);
    m->out.Trace = nullptr;
    EXPECT_EQ(std::string(buf, size),
              "3|abc|(none)|0\n-2|tempindent|-|-3\n-1|bogus|(none)|0\n-3|(none)|(none)|4\n");
    free(buf);
}

// Lines adjusted to both margins, built as the distribution describes them one blank at a time:
// words of one width with single blanks, each pending line ended by the word that does not fit,
// every gap widened by per blanks and the remainder going to the leftmost or the rightmost gaps
// by turns (rightmost first, after the breaking commands that set the geometry).
struct Spreadcase {
    const char *claim;
    // The line length and indent in columns, then the width of a word and how many such words are
    // sent.
    int linelen, indent, width, words;
};

// This works out the expected lines on its own, without the pass under test. It knows no page
// bottom, so a case has to stay within the 56 text lines of page 1; those in the table need three
// or four.
std::string Spreadlines(const Spreadcase &c)
{
    std::string out = TOP1, word(c.width, 'w');
    // The indent comes off the line length to give the room for words. The variable padright
    // starts at 1 because linelen and indent, sent before the words, are breaking commands.
    int room = c.linelen - c.indent, padright = 1, left = c.words;
    while (left > 0) {
        int k = 1;
        // The words k + 1 take (k + 1) * (width + 1) - 1 columns with single blanks. For a room of
        // 78 and a width of 4, 15 words take 74 and a 16th would make 79, so k stops at 15.
        // Starting k at 1 lets a word wider than the room stand alone.
        while (k < left && (k + 1) * (c.width + 1) - 1 <= room)
            k++;
        left -= k;
        std::string line = Sp(c.indent) + word;
        if (left == 0) { // the last line, ended by flush, is not stretched
            for (int i = 1; i < k; i++)
                line += " " + word;
            out += line + "\n";
            break;
        }
        int ngaps = k - 1, extra = room - (k * (c.width + 1) - 1);
        // In that example 4 columns are left for 14 gaps: per is 0 and rem is 4, so four gaps get
        // one blank more. A line of one word has no gaps, and the test on ngaps avoids dividing by
        // zero.
        int per = ngaps ? extra / ngaps : 0, rem = ngaps ? extra - per * ngaps : 0;
        for (int i = 0; i < ngaps; i++) {
            bool more = padright ? i >= ngaps - rem : i < rem;
            line += Sp(1 + per + (more ? 1 : 0)) + word;
        }
        out += (ngaps ? line : Sp(c.indent) + word) + "\n";
        // Sides change only after a line that has gaps, even if its remainder was 0; a line of a
        // single word does not use up a turn.
        if (ngaps) padright = 1 - padright;
    }
    return out;
}

// The third case puts two words of 50 on a line of 120: they take 101 columns, and the one gap
// grows by the other 19 to 20 blanks. The last leaves a room of 10 behind its indent, enough for
// three words of 2, whose two gaps grow by one blank each.
const Spreadcase Spreadcases[] = {
    {"short words, a blank or two more per gap", 78, 0, 4, 60},
    {"words longer than a block of the copy", 78, 3, 23, 12},
    {"gaps of more than a block of blanks", 120, 0, 50, 5},
    {"lines of nearly the whole pending buffer, their last pieces at its end", 510, 0, 3, 400},
    {"lines longer than the line being built, sent on in pieces", 1400, 900, 30, 60},
    {"an indent longer than the line being built", 3000, 2990, 2, 12},
};

TEST_F(Pass3, AdjustsLinesOfEveryLengthAsTheGapsShareTheRoom)
{
    for (const Spreadcase &c : Spreadcases) {
        TearDown();
        SetUp();
        // The breaking commands come before the words, which gives Padright the value that
        // Spreadlines starts from.
        Run({Brk("linelen", (int16_t)c.linelen), Brk("indent", (int16_t)c.indent)});
        std::string word(c.width, 'w');
        // Words go in through pass3word, which is given the width in columns and the number of
        // bytes apart; here the two are equal.
        for (int i = 0; i < c.words; i++)
            pass3word(m, (int16_t)c.width, word.c_str(), word.size());
        Run({Brk("flush")});
        EXPECT_EQ(Show(Out()), Show(Spreadlines(c))) << c.claim;
        EXPECT_EQ(Err(), "") << c.claim;
    }
}

// The three words take 11 columns, 3 more than the new length of 8. The line is ended by "ddd" and
// not by flush, because a flushed line is written unstretched and would not reach the sharing of
// blanks at all. Single blanks must remain.
TEST_F(Pass3, AdjustsALineWiderThanItsRoomWithoutWideningItsGaps)
{
    // The line length cut under a pending line of two gaps: the shares come out negative.
    Run({W("aaa"), W("bbb"), W("ccc"), Poke([](Morl *pm) { pm->out.Linelen = 8; }), W("ddd"),
         Brk("flush")});
    EXPECT_EQ(Out(), TOP1 + "aaa bbb ccc\nddd\n");
}

// A random document of words and commands, the same for one seed: words of 0 to 12 columns,
// some carrying bytes that take no column, a few of them hundreds of bytes long, and the
// commands that change what decides whether a word fits.
struct Call3 {
    int16_t len;
    // The strings are owned here, unlike the pointers in Step, since the calls are built at run
    // time and played twice. The flag hassarg tells a null sarg from an empty one, which a string
    // alone cannot do.
    std::string word, sarg;
    bool hassarg;
    int16_t narg;
};

std::vector<Call3> Randomcalls(unsigned seed, int n)
{
    static const char *const cmds[] = {
        "flush",  "space",      "center",   "need",   "tabto",      "gap",
        "hyphen", "userhyphen", "nohyphen", "indent", "tempindent", "linelen",
        "left",   "both",       "toindent", "vspace", "yesspace"};
    // Reseeding makes the document depend on the seed alone, so a failing seed can be run again by
    // itself.
    srand(seed);
    std::vector<Call3> calls;
    for (int i = 0; i < n; i++) {
        // Five calls in six are words on average, so that lines fill up between the commands.
        if (rand() % 6 != 0) {
            int width = rand() % 13, marks = rand() % 4 == 0 ? 1 + rand() % 3 : 0;
            std::string w(width, (char)('a' + rand() % 26));
            // Each mark is an underscore and a backspace, two bytes that cancel out in columns. A
            // word of width 5 with 3 marks is 11 bytes long but still counts as 5.
            for (int k = 0; k < marks; k++)
                w.insert(0, "_\b");
            if (rand() % 40 == 0) w += std::string(200, 'x');  // bytes far past its width
            if (rand() % 400 == 0) w += std::string(600, 'y'); // more than a line holds
            calls.push_back({(int16_t)width, w, "", false, 0});
            continue;
        }
        const char *c = cmds[rand() % (sizeof cmds / sizeof cmds[0])];
        // The kind must suit the command, since it is sent along as the length code. The search
        // for "hyphen" covers hyphen, userhyphen and nohyphen together.
        bool keep = strcmp(c, "gap") == 0 || strcmp(c, "tabto") == 0 || strstr(c, "hyphen") ||
                    strcmp(c, "left") == 0 || strcmp(c, "both") == 0 || strcmp(c, "yesspace") == 0;
        // The general range is 0 to 29; the lines below narrow or shift it where a command needs
        // other values, such as 20 to 139 for linelen and -10 to 19 for tempindent.
        int16_t narg = (int16_t)(rand() % 30);
        if (strcmp(c, "linelen") == 0) narg = (int16_t)(20 + rand() % 120);
        if (strcmp(c, "tempindent") == 0) narg = (int16_t)(rand() % 30 - 10);
        if (strcmp(c, "vspace") == 0) narg = (int16_t)(rand() % 3);
        // Now and then a gap of 32767 or 32766, which brings sums with the line's width to the end
        // of the 16-bit range.
        if (strcmp(c, "gap") == 0 && rand() % 20 == 0) narg = (int16_t)(INT16_MAX - rand() % 2);
        if (strstr(c, "hyphen")) narg = (int16_t)(rand() % 3);
        // A relative or an absolute temporary indent; a hyphen that is a blank, which leaves
        // the separator a single blank while the hyphen waits.
        std::string sarg = strcmp(c, "tempindent") == 0                 ? (rand() % 2 ? "+" : "")
                           : strcmp(c, "userhyphen") == 0 && rand() % 2 ? " "
                                                                        : "-";
        // The text path sends "gap" with no sarg, as pass3gap does.
        bool hassarg = strcmp(c, "gap") != 0;
        calls.push_back({keep ? CMD_KEEP : CMD_BREAK, c, sarg, hassarg, narg});
    }
    return calls;
}

// Every word and gap goes the quick way where it can when it comes through pass3word and
// pass3gap, and always the general way through pass3: the two must write the same bytes and
// messages.
TEST_F(Pass3, WordsGoingTheQuickWayWriteWhatTheGeneralWayWrites)
{
    for (unsigned seed = 1; seed <= 40; seed++) {
        // The calls are made once per seed and shared by both runs, so the only difference between
        // them is the way in.
        std::vector<Call3> calls = Randomcalls(seed, 3000);
        std::string written[2], messages[2];
        for (int quick = 0; quick < 2; quick++) {
            TearDown();
            SetUp();
            for (const Call3 &c : calls) {
                const char *sarg = c.hassarg ? c.sarg.c_str() : nullptr;
                // A length of 0 or more marks a word, the empty one included. Commands other than
                // gap have no quick way and go through pass3 in both runs.
                if (c.len >= 0 && quick)
                    pass3word(m, c.len, c.word.c_str(), c.word.size());
                else if (c.word == "gap" && quick)
                    pass3gap(m, c.narg);
                else
                    pass3(m, c.len, c.word.c_str(), sarg, c.narg);
            }
            // Ends the pending line and fills the page, so that the last words and the footer are
            // part of the comparison too.
            pass3(m, CMD_BREAK, "need", nullptr, 999);
            written[quick] = Out();
            messages[quick] = Err();
        }
        // The general way is the reference; the seed in the message is what is needed to rebuild
        // the same calls.
        EXPECT_EQ(written[1], written[0]) << "seed " << seed;
        EXPECT_EQ(messages[1], messages[0]) << "seed " << seed;
    }
}

// A need of 3 is met on a fresh page, so nothing is ended or written, and still Padright goes from
// 0 to 1. The remainder of the next adjusted line therefore goes to its rightmost gaps.
TEST_F(Pass3, PadrightIsSetByEveryBreakingCommandEvenWithoutABreak)
{
    EXPECT_EQ(m->out.Padright, 0);
    Run({Brk("need", 3)});
    EXPECT_EQ(m->out.Padright, 1);
    EXPECT_EQ(Out(), "");
}

} // namespace
