// The symbol tables: name order, lookup, replacement, deletion, capacities, and the scanners.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "morl/morl.h"

namespace
{

// A fresh run whose messages can be read back, located at line 7 of "doc".
struct Tables : ::testing::Test {
    Morl *m = nullptr;
    FILE *out = nullptr, *err = nullptr;
    char *errtext = nullptr;
    size_t errlen = 0;

    void SetUp() override
    {
        m = (Morl *)calloc(1, sizeof(Morl));
        out = tmpfile();
        // The stream owns errtext and errlen until it is closed, and brings them up to date only
        // on a flush or close. The buffer itself comes from malloc and is the fixture's to free.
        err = open_memstream(&errtext, &errlen);
        Fresh();
    }
    // Every table empty again (what the last run held is left behind).
    void Fresh()
    {
        Morlinit(m, "morl", stdin, out, err);
        // Set after Morlinit so that the init cannot undo it. The name is a string literal behind
        // a cast, so nothing may write to it or free it. Name, line number and input line come
        // back in each message, as in "morl: (doc, 7): ... - .xx line".
        m->run.filename = (char *)"doc";
        m->run.lineno = 7;
        strcpy(m->run.inputline, ".xx line");
    }
    void TearDown() override
    {
        // The close comes first because it still flushes into the buffer and may move it; only
        // then does errtext hold the address to free.
        fclose(err);
        free(errtext);
        fclose(out);
        free(m);
    }
    std::string Messages()
    {
        // Without the flush errtext and errlen could be stale. The stream is not rewound, so the
        // result is everything written since SetUp, across calls of Fresh too.
        fflush(err);
        return std::string(errtext, errlen);
    }
};

// The two name bytes as text: one character when the second is 0.
std::string Nametext(const unsigned char *name)
{
    std::string s(1, (char)name[0]);
    if (name[1]) s += (char)name[1];
    return s;
}

// Every table sorted by name, driven the same way.
struct Kind {
    const char *what;
    void (*define)(Morl *m, const char *name);
    // Gives the index of the entry, or -1 when the name is not there.
    int16_t (*find)(Morl *m, const char *name);
    std::string (*order)(Morl *m);
};

// Works for any entry type with a two-byte name member. The names are joined in table order, as in
// "a|ab|b", and an empty table gives an empty string, so one comparison checks order, content and
// count together.
template <class E> std::string Order(const E *e, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += (i ? "|" : "") + Nametext(e[i].name);
    return s;
}

// The rows are also picked by position: removables below takes 0, 1 and 3. A row moved or inserted
// here has to be followed there.
const Kind kinds[] = {
    {"macros", [](Morl *m, const char *n) { Seekmacro(m, n, 1); },
     [](Morl *m, const char *n) { return Seekmacro(m, n, 0); },
     [](Morl *m) { return Order(m->tab.macros, m->tab.nmacros); }},
    {"strings", [](Morl *m, const char *n) { Seekstr(m, n, "v", 1); },
     [](Morl *m, const char *n) {
         // Seekstr returns the text and not an index, so the index is read from laststr, which the
         // lookup has just set (-1 on a miss).
         Seekstr(m, n, nullptr, 0);
         return m->tab.laststr;
     },
     [](Morl *m) { return Order(m->tab.strings, m->tab.nstrings); }},
    {"characters", [](Morl *m, const char *n) { Seekchar(m, n, 1, "c", 1); },
     [](Morl *m, const char *n) { return Seekchar(m, n, 0, nullptr, 0); },
     [](Morl *m) { return Order(m->tab.chars, m->tab.nchars); }},
    {"registers", [](Morl *m, const char *n) { Seeknum(m, n, 1, 1); },
     [](Morl *m, const char *n) { return Seeknum(m, n, 0, 0); },
     [](Morl *m) { return Order(m->tab.nums, m->tab.nnums); }},
};

TEST_F(Tables, KeepsNamesInUnsignedByteOrderWithOneCharacterNamesFirst)
{
    // The bytes of 128 and above catch a comparison made with signed char, where \xe9 would be
    // negative and come before "a". In the blank and tab case "a ", "a\t" and "a" all land on one
    // entry, so four definitions leave two names.
    struct {
        const char *claim;
        std::vector<const char *> defined;
        const char *order;
    } cases[] = {
        {"a one-character name comes before the names it begins", {"ab", "a", "b"}, "a|ab|b"},
        {"the order does not depend on the order of definition", {"b", "ab", "a"}, "a|ab|b"},
        {"bytes of 128 and above sort after ASCII",
         {"\xe9", "z", "a\xe9", "az"},
         "az|a\xe9|z|\xe9"},
        {"a blank or tab as second character makes the one-character name",
         {"a ", "a\t", "b\tc", "a"},
         "a|b"},
        {"names defined in reverse order",
         {"zz", "yy", "xx", "ww", "vv", "uu", "tt"},
         "tt|uu|vv|ww|xx|yy|zz"},
        {"names defined out of turn", {"d", "b", "f", "a", "c", "e", "g"}, "a|b|c|d|e|f|g"},
    };
    for (const Kind &k : kinds)
        for (auto &c : cases) {
            SCOPED_TRACE(std::string(k.what) + ": " + c.claim);
            // The cases share one Morl, so names from the case before would otherwise show up in
            // this order.
            Fresh();
            for (const char *n : c.defined)
                k.define(m, n);
            EXPECT_EQ(k.order(m), c.order);
        }
}

TEST_F(Tables, InsertsEveryNameAtItsPlaceInAnyOrder)
{
    // 40 names put in by a stride that visits the sorted order out of turn
    std::vector<std::string> names;
    // Built already sorted, so that name i belongs at index i. Each group of eight starts with the
    // bare capital, followed by it with b to h: 0 gives "A", 9 gives "Bb" and 39 gives "Eh".
    for (int i = 0; i < 40; i++)
        names.push_back(std::string(1, (char)('A' + i / 8)) +
                        (i % 8 ? std::string(1, (char)('a' + i % 8)) : ""));
    std::string sorted;
    for (size_t i = 0; i < names.size(); i++)
        sorted += (i ? "|" : "") + names[i];
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.what);
        Fresh();
        // 17 and 40 have no common factor, so the stride reaches each index exactly once: 0, 17,
        // 34, 11, 28, 5 and so on. With a stride such as 16 some names would never be defined.
        for (int i = 0; i < 40; i++)
            k.define(m, names[(i * 17) % 40].c_str());
        EXPECT_EQ(k.order(m), sorted);
        for (int i = 0; i < 40; i++)
            EXPECT_EQ(k.find(m, names[i].c_str()), i) << names[i];
    }
}

// The tables that can lose entries, each with its removal.
struct Removable {
    const char *what;
    void (*define)(Morl *m, const char *name);
    int16_t (*find)(Morl *m, const char *name);
    // Takes an index and not a name, and the index must be in use: a bad one, -1 included, ends
    // the run. Callers therefore look the name up first.
    void (*remove)(Morl *m, int16_t index);
    std::string (*order)(Morl *m);
};

// Stands after kinds because it copies the function pointers out of it, and objects in one source
// file are initialised from top to bottom.
const Removable removables[] = {
    {"macros", kinds[0].define, kinds[0].find, Delmacro, kinds[0].order},
    {"strings", kinds[1].define, kinds[1].find, Delstr, kinds[1].order},
    {"registers", kinds[3].define, kinds[3].find, Delnum, kinds[3].order},
};

// Names that share their first byte are found where they stand after every insertion and
// removal, made in a random order: what finds them is kept in step with the table.
TEST_F(Tables, FindsEveryNameWhereItStandsAfterInsertionsAndRemovals)
{
    // in their order: a one-character name first, bytes of 128 and above last
    const std::vector<std::string> names = {"a",     "p", "p1", "p2", "pD",   "pI",
                                            "p\xff", "q", "q1", "qD", "\xe9", "\xe9\x61"};
    for (const Removable &k : removables) {
        SCOPED_TRACE(k.what);
        Fresh();
        // The test's own record of which names the table should hold now. Each step flips one of
        // them, defining the name if it is absent and removing it if it is present.
        std::vector<bool> in(names.size());
        // A fixed seed repeats the same steps on every run, so the step number in a failure can be
        // reproduced.
        unsigned seed = 5;
        for (int step = 0; step < 400; step++) {
            seed = seed * 1103515245 + 12345;
            // The low bits of such a generator repeat after short periods, so the upper ones are
            // used. The first step gives 1222621274, shifted 18655, and modulo 12 that is 7, which
            // defines "q".
            size_t n = (seed >> 16) % names.size();
            const char *name = names[n].c_str();
            if (in[n])
                k.remove(m, k.find(m, name));
            else
                k.define(m, name);
            in[n] = !in[n];
            // each name is found at its place in the order
            std::string order;
            // Counts the present names passed so far, which is the index the next present one must
            // have. With "p", "p2" and "q" in the table they are expected at 0, 1 and 2, and the
            // absent "p1" at -1.
            int16_t at = 0;
            for (size_t i = 0; i < names.size(); i++) {
                SCOPED_TRACE("step " + std::to_string(step) + ", name " + names[i]);
                ASSERT_EQ(k.find(m, names[i].c_str()), in[i] ? at : -1);
                if (!in[i]) continue;
                // The old value of at decides on the separator, and the same expression moves it
                // on for the next name.
                order += (at++ ? "|" : "") + names[i];
            }
            ASSERT_EQ(k.order(m), order);
        }
    }
    // No duplicate macro is reported either, since a name is defined here only while it is absent.
    EXPECT_EQ(Messages(), "");
}

TEST_F(Tables, LookupFindsOnlyTheWholeName)
{
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.what);
        Fresh();
        EXPECT_EQ(k.find(m, "a"), -1); // empty table
        k.define(m, "a");
        k.define(m, "bc");
        EXPECT_EQ(k.find(m, "a"), 0);
        // The second byte is a blank, which ends the name, so this is a lookup of "a" and the rest
        // is ignored.
        EXPECT_EQ(k.find(m, "a more text"), 0);
        EXPECT_EQ(k.find(m, "a\t"), 0);
        // "ab" shares its first byte with "a", and "b" below is the start of "bc"; neither may
        // pass for a match.
        EXPECT_EQ(k.find(m, "ab"), -1);
        EXPECT_EQ(k.find(m, "b"), -1);
        EXPECT_EQ(k.find(m, "bcd"), 1); // only two bytes count
        EXPECT_EQ(k.find(m, "c"), -1);
        EXPECT_EQ(k.order(m), "a|bc"); // lookups create nothing
    }
}

// Lines of a macro as pass1 stores them.
void Storelines(Morl *m, int16_t index, int n)
{
    Macro *mac = &m->tab.macros[index];
    for (int i = 0; i < n; i++) {
        // first stays -1 until a line is stored. From then on first and count describe one
        // unbroken run of slots in text, so the lines of one macro must all go in before those of
        // the next.
        if (mac->first < 0) mac->first = m->tab.ntext;
        m->tab.text[m->tab.ntext++] = Newstr(m, "line");
        mac->count++;
    }
}

TEST_F(Tables, RedefiningAMacroReportsItAndDropsItsText)
{
    int16_t a = Seekmacro(m, "xx", 1);
    Storelines(m, a, 3);
    Storelines(m, Seekmacro(m, "yy", 1), 1);
    EXPECT_EQ(Messages(), "");
    // Defining a name that exists keeps its entry and index but empties it: first goes back to -1,
    // count to 0, and the three slots it used become null.
    int16_t again = Seekmacro(m, "xx", 1);
    EXPECT_EQ(again, a);
    EXPECT_EQ(Messages(), "morl: (doc, 7): duplicate macro xx - .xx line\n");
    EXPECT_EQ(m->run.errflag, 1);
    EXPECT_EQ(m->tab.macros[a].first, -1);
    EXPECT_EQ(m->tab.macros[a].count, 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(m->tab.text[i], nullptr) << i;
    EXPECT_STREQ(m->tab.text[3], "line"); // another macro's line stays
    EXPECT_EQ(m->tab.ntext, 4);           // the slots are not given back
    // Both spellings mean the one-character name z, so the second is a duplicate, printed without
    // its blank. The text expected below repeats the first message because the messages pile up.
    Seekmacro(m, "z\t", 1);
    Seekmacro(m, "z ", 1);
    EXPECT_EQ(Messages(), "morl: (doc, 7): duplicate macro xx - .xx line\n"
                          "morl: (doc, 7): duplicate macro z - .xx line\n");
}

TEST_F(Tables, DeletingAnEntryClosesTheGap)
{
    for (const char *n : {"a", "b", "c"})
        Storelines(m, Seekmacro(m, n, 1), 1);
    // The entry of "c" moves down from index 1 + 1 to 1, while its line stays in text slot 2. Only
    // the entries close up, not the text, so first must not be adjusted.
    Delmacro(m, 1);
    EXPECT_EQ(Order(m->tab.macros, m->tab.nmacros), "a|c");
    EXPECT_EQ(m->tab.text[1], nullptr);
    EXPECT_EQ(m->tab.macros[1].first, 2); // c kept its lines
    EXPECT_EQ(Seekmacro(m, "c", 0), 1);
    Delmacro(m, 1);
    Delmacro(m, 0);
    EXPECT_EQ(m->tab.nmacros, 0);
    // Here first is still -1, so the removal must not take it for a text slot.
    Delmacro(m, Seekmacro(m, "new", 1)); // a macro without lines
    EXPECT_EQ(m->tab.nmacros, 0);
    // Two macros that begin alike: the one left is still found, and none once both are gone.
    Seekmacro(m, "pa", 1);
    Seekmacro(m, "pb", 1);
    Delmacro(m, Seekmacro(m, "pa", 0));
    EXPECT_EQ(Seekmacro(m, "pb", 0), 0);
    EXPECT_EQ(Seekmacro(m, "pa", 0), -1);
    Delmacro(m, 0);
    EXPECT_EQ(Seekmacro(m, "pb", 0), -1);
    Seekmacro(m, "p", 1);
    EXPECT_EQ(Seekmacro(m, "p ", 0), 0);
    Delmacro(m, 0);

    for (const char *n : {"a", "b", "c"})
        Seekstr(m, n, n, 1);
    // This lookup is made for its effect on laststr, which names the entry to remove on the next
    // line.
    Seekstr(m, "b", nullptr, 0);
    Delstr(m, m->tab.laststr);
    EXPECT_EQ(Order(m->tab.strings, m->tab.nstrings), "a|c");
    // A missing string reads as empty text and not as null.
    EXPECT_STREQ(Seekstr(m, "b", nullptr, 0), "");
    EXPECT_STREQ(Seekstr(m, "c", nullptr, 0), "c");

    for (const char *n : {"a", "b", "c"})
        Seeknum(m, n, (int16_t)n[0], 1);
    Delnum(m, 0);
    EXPECT_EQ(Order(m->tab.nums, m->tab.nnums), "b|c");
    // The value must move along with its name: "c" was defined with its own letter code and now
    // stands at index 1.
    EXPECT_EQ(m->tab.nums[Seeknum(m, "c", 0, 0)].value, 'c');
    EXPECT_EQ(Messages(), "");
}

// Fills a table to its limit with distinct two-letter names.
std::string Nth(int i)
{
    // The names rise in byte order with i: 0 is "Aa", 25 is "Az", 26 is "Ba". The full-table
    // messages depend on this, since "Dw" is number 100 (3 * 26 + 22) and "By" is number 50, so a
    // changed limit changes the name expected.
    return std::string{(char)('A' + i / 26), (char)('a' + i % 26)};
}

using TablesDeath = Tables;

TEST_F(TablesDeath, DeletingAnIndexNotInUseEndsTheRun)
{
    Seekmacro(m, "aa", 1);
    Seekstr(m, "aa", "v", 1);
    Seeknum(m, "aa", 1, 1);
    // Each table holds a single entry, so 1 is the first index past the end. The messages are
    // regular expressions, which is why parentheses and dots are escaped.
    struct {
        void (*del)(Morl *, int16_t);
        int16_t index;
        const char *message;
    } cases[] = {
        {Delmacro, 1, "morl: \\(doc, 7\\): bad Delmacro\\(1\\) index - \\.xx line\n"},
        {Delmacro, -1, " bad Delmacro\\(-1\\) index"},
        {Delstr, 1, "morl: \\(doc, 7\\): bad Delstr\\(1\\) index - \\.xx line\n"},
        {Delstr, -1, " bad Delstr\\(-1\\) index"},
        {Delnum, 1, "morl: \\(doc, 7\\): bad Delnum\\(1\\) index - \\.xx line\n"},
        {Delnum, 32767, " bad Delnum\\(32767\\) index"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.message);
        // The statement runs in a child process and its output is matched on stderr, so err is
        // redirected there first. The parent keeps its own err and its tables, and the loop can go
        // on with them.
        EXPECT_EXIT(
            {
                m->run.err = stderr;
                c.del(m, c.index);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

TEST_F(TablesDeath, EachTableHoldsItsCapacityAndEndsTheRunPastIt)
{
    struct {
        const char *what;
        int limit;
        int16_t (*define)(Morl *m, const char *name);
        // Points into the Morl itself, which Fresh sets up again in place, so the address stays
        // good through the loop.
        int16_t *count;
        const char *message; // for the first name past the limit, Nth(limit)
    } cases[] = {
        {"macros", MAXMACROS, [](Morl *r, const char *n) { return Seekmacro(r, n, 1); },
         &m->tab.nmacros, "morl: \\(doc, 7\\): macro table full at Dw - \\.xx line\n"},
        {"strings", MAXSTRINGS,
         [](Morl *r, const char *n) {
             Seekstr(r, n, "v", 1);
             return r->tab.laststr;
         },
         &m->tab.nstrings, "morl: \\(doc, 7\\): out of space for string Dw - \\.xx line\n"},
        {"characters", MAXCHARS, [](Morl *r, const char *n) { return Seekchar(r, n, 1, "c", 1); },
         &m->tab.nchars, "morl: \\(doc, 7\\): at character table limit - \\.xx line\n"},
        {"registers", MAXREGISTERS, [](Morl *r, const char *n) { return Seeknum(r, n, 1, 1); },
         &m->tab.nnums, "morl: \\(doc, 7\\): out of number registers at By - \\.xx line\n"},
    };
    // Registers must remain the last row: the check after the loop needs their table still full to
    // provoke the message for "q".
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        // Defined from the last name to the first, so each new one goes in at the front and pushes
        // all the others up.
        for (int i = 0; i < c.limit; i++)
            c.define(m, Nth(c.limit - 1 - i).c_str());
        EXPECT_EQ(*c.count, c.limit);
        // a full table still takes a new value for a name it holds
        EXPECT_EQ(c.define(m, Nth(0).c_str()), 0);
        EXPECT_EQ(*c.count, c.limit);
        EXPECT_EXIT(
            {
                m->run.err = stderr;
                c.define(m, Nth(c.limit).c_str());
            },
            ::testing::ExitedWithCode(1), c.message);
    }
    // one-character names print as one character
    EXPECT_EXIT(
        {
            m->run.err = stderr;
            Seeknum(m, "q ", 1, 1);
        },
        ::testing::ExitedWithCode(1), "out of number registers at q - ");
}

TEST_F(TablesDeath, HyphensOfTenFontsFitAndAnEleventhEndsTheRun)
{
    // Needs one letter more than MAXHYPHENS: the loop uses up "B" to "g", and "h" is left as the
    // font that no longer fits.
    const char fonts[] = "BIRabcdefgh";
    for (int i = 0; i < MAXHYPHENS; i++) {
        // Seekhyph has no font argument; it works on the current font, so that has to be set
        // before each call.
        m->text.font = fonts[i];
        EXPECT_EQ(Seekhyph(m, "-", 1, 1), i);
    }
    // Checked before the replacement below, because redefining a hyphen does write a message.
    EXPECT_EQ(Messages(), "");
    m->text.font = 'B';
    EXPECT_EQ(Seekhyph(m, "=", 2, 1), 0); // replacing is not adding
    EXPECT_EXIT(
        {
            m->run.err = stderr;
            m->text.font = 'h';
            Seekhyph(m, "-", 1, 1);
        },
        ::testing::ExitedWithCode(1),
        "morl: \\(doc, 7\\): at hyphen limit for font h - \\.xx line\n");
}

TEST_F(Tables, EachFontHasItsOwnHyphenAndARedefinitionIsReported)
{
    m->text.font = 'R';
    EXPECT_EQ(Seekhyph(m, nullptr, 0, 0), -1);
    EXPECT_EQ(Seekhyph(m, "-", 1, 1), 0);
    m->text.font = 'B';
    EXPECT_EQ(Seekhyph(m, nullptr, 0, 0), -1);
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // \x1b escape. The index shows that fonts are kept in order of definition and not sorted: R
    // has 0 and B gets 1.
    EXPECT_EQ(Seekhyph(m,
                       "\x1b"
                       "B-",
                       1, 1),
              1);
    EXPECT_EQ(Messages(), "");
    EXPECT_EQ(m->run.errflag, 0);

    m->text.font = 'R';
    EXPECT_EQ(Seekhyph(m, "--", 2, 1), 0);
    EXPECT_EQ(Messages(), "morl: (doc, 7): duplicate hyphen for font R - .xx line\n");
    EXPECT_EQ(m->run.errflag, 1);
    EXPECT_EQ(Seekhyph(m, nullptr, 0, 0), 0);
    EXPECT_STREQ(m->tab.hyphs[0].text, "--");
    EXPECT_EQ(m->tab.hyphs[0].width, 2);
    EXPECT_STREQ(m->tab.hyphs[1].text, "\x1b"
                                       "B-");
    EXPECT_EQ(m->tab.nhyphs, 2);
}

TEST_F(Tables, CharactersAreReplacedWithoutAMessage)
{
    int16_t i = Seekchar(m, "em", 2, "--", 1);
    EXPECT_EQ(Seekchar(m, "em", 1, "-", 1), i);
    // With a last argument of 0 the call is a pure lookup, and the width and text passed are not
    // stored.
    EXPECT_EQ(Seekchar(m, "em", 99, "ignored", 0), i);
    EXPECT_STREQ(m->tab.chars[i].text, "-");
    EXPECT_EQ(m->tab.chars[i].width, 1);
    EXPECT_EQ(m->tab.nchars, 1);
    // This adds "e" in front of "em", so i no longer stands for "em" from here on.
    EXPECT_STREQ(m->tab.chars[Seekchar(m, "e", 0, nullptr, 1)].text, ""); // no text: empty
    EXPECT_EQ(Messages(), "");
    EXPECT_EQ(m->run.errflag, 0);
}

TEST_F(Tables, StringValuesLoseOneOpeningQuoteAndTheClosingOneWithIt)
{
    // A closing quote goes only if an opening one went first, so close\" keeps its quote. Three
    // quotes lose the first and the last and leave one, and a lone quote counts as the opening one
    // and leaves nothing.
    struct {
        const char *value, *stored;
    } cases[] = {
        {"plain", "plain"}, {"\"quoted\"", "quoted"},
        {"\"open", "open"}, {"close\"", "close\""},
        {"\"", ""},         {"\"\"", ""},
        {"\"\"\"", "\""},   {"\"a\"b\"", "a\"b"},
        {"a\"b", "a\"b"},   {"\" lead", " lead"},
        {"", ""},           {nullptr, ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        const char *got = Seekstr(m, "s", c.value, 1);
        EXPECT_STREQ(got, c.stored);
        EXPECT_STREQ(Seekstr(m, "s", nullptr, 0), c.stored);
    }
    EXPECT_EQ(m->tab.nstrings, 1);
    EXPECT_EQ(Messages(), ""); // redefining a string says nothing
    EXPECT_EQ(m->run.errflag, 0);
}

TEST_F(Tables, AStringCanBeRedefinedFromItsOwnValue)
{
    Seekstr(m, "xx", "\"keep\"", 1);
    // old points at the table's own text. Passing it back as the new value works only if the copy
    // is made before the old text is released.
    const char *old = Seekstr(m, "xx", nullptr, 0);
    EXPECT_STREQ(Seekstr(m, "xx", old, 1), "keep");
    // a shorter new value taken from within the old one, quoted or not
    Seekstr(m, "xx", "a\"bcd\"", 1);
    old = Seekstr(m, "xx", nullptr, 0);
    // The stored value is a\"bcd\", kept whole since it does not begin with a quote. One byte
    // further on it does, so both quotes are dropped and \"bcd\" becomes bcd.
    EXPECT_STREQ(Seekstr(m, "xx", old + 1, 1), "bcd");
    // Fetched again because the redefinition has replaced the text the earlier pointer led to.
    old = Seekstr(m, "xx", nullptr, 0);
    EXPECT_STREQ(Seekstr(m, "xx", old + 1, 1), "cd");
    int16_t c = Seekchar(m, "bu", 1, "o", 1);
    EXPECT_STREQ(m->tab.chars[Seekchar(m, "bu", 1, m->tab.chars[c].text, 1)].text, "o");
}

TEST_F(Tables, TheLastStringIndexFollowsEveryLookup)
{
    EXPECT_EQ(m->tab.laststr, -1);
    const char *none = Seekstr(m, "zz", nullptr, 0);
    // An assertion that stops the test, since the next line reads through the pointer.
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, "");
    EXPECT_EQ(m->tab.laststr, -1);
    EXPECT_EQ(m->tab.nstrings, 0);

    Seekstr(m, "b", "2", 1);
    EXPECT_EQ(m->tab.laststr, 0);
    Seekstr(m, "a", "1", 1); // inserted in front
    // "a" takes index 0 and moves "b" to 1, so an index kept from before an insertion can name
    // another string. laststr is right only until the next change.
    EXPECT_EQ(m->tab.laststr, 0);
    Seekstr(m, "b", nullptr, 0);
    EXPECT_EQ(m->tab.laststr, 1);
    Seekstr(m, "b", "3", 1);
    EXPECT_EQ(m->tab.laststr, 1);
    Seekstr(m, "c", nullptr, 0); // a miss clears it
    EXPECT_EQ(m->tab.laststr, -1);
}

TEST_F(Tables, SettingARegisterKeepsTheCount)
{
    EXPECT_EQ(Seeknum(m, "nn", 5, 1), 0);
    // The lowest 16-bit value. The call returns the index, so a negative register value cannot be
    // mistaken for a missing name.
    EXPECT_EQ(Seeknum(m, "nn", -32768, 1), 0);
    EXPECT_EQ(m->tab.nnums, 1);
    EXPECT_EQ(m->tab.nums[0].value, -32768);
    EXPECT_EQ(Seeknum(m, "nn", 9, 0), 0); // a lookup stores nothing
    EXPECT_EQ(m->tab.nums[0].value, -32768);
}

TEST_F(Tables, ParameterRegistersAreFoundByBothCharacters)
{
    // The index is the fixed place of each parameter. "ti 5" still finds ti because two characters
    // are compared, while a single character or an empty name finds nothing.
    struct {
        const char *name;
        int16_t index;
        const char *word;
    } cases[] = {
        {"in", 0, "indent"},       {"ll", 1, "linelen"},    {"ls", 2, "vspace"},
        {"ti", 3, "tempindent"},   {"po", 4, "pageoffset"}, {"pl", 5, "pagelen"},
        {"ti 5", 3, "tempindent"}, {"t", -1, nullptr},      {"i ", -1, nullptr},
        {"lx", -1, nullptr},       {"", -1, nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        int16_t i = Seekparm(m, c.name);
        EXPECT_EQ(i, c.index);
        // A miss gives -1, which must not be used as an index.
        if (i >= 0) {
            EXPECT_STREQ(m->tab.parms[i].word, c.word);
            EXPECT_EQ(m->tab.parms[i].cur, 0);
            EXPECT_EQ(m->tab.parms[i].prev, 0);
        }
    }
}

TEST_F(Tables, ScaleStartsWithTheBuiltInFactors)
{
    // c and p derive from the 240 of i: 240 / 2.54 is about 94.5 and 240 / 72 about 3.33. The
    // doubles are compared exactly, so they are written as the same quotients and not as rounded
    // numbers.
    struct {
        char indicator;
        int16_t index;
        double factor;
    } cases[] = {
        {'i', 0, 240}, {'c', 1, 240 / 2.54}, {'P', 2, 40}, {'p', 3, 240.0 / 72},
        {'u', 4, 1},   {'m', 5, 1},          {'n', 6, 1},  {'v', 7, 1},
        {'x', -1, 0},  {'I', -1, 0},         {0, -1, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.indicator);
        int16_t i = Seekscale(m, c.indicator, 0, 0);
        EXPECT_EQ(i, c.index);
        if (i >= 0) {
            EXPECT_EQ(m->tab.scale[i].factor, c.factor);
        }
    }
    // Entries 0 to 7 are in use and the zero indicator here marks the end. Looking up indicator 0,
    // the last case above, must still give -1 and not this entry.
    EXPECT_EQ(m->tab.scale[8].indicator, 0);
    EXPECT_EQ(Seekscale(m, 'n', 24, 1), 6);
    EXPECT_EQ(m->tab.scale[6].factor, 24);
    EXPECT_EQ(Seekscale(m, 'x', 5, 1), -1); // nothing is added
    EXPECT_EQ(m->tab.scale[8].indicator, 0);
}

TEST_F(Tables, FieldFindsTheNthBlankOrTabSeparatedField)
{
    // Fields count from 1, so 0 and below find nothing. A run of blanks and tabs is one separator:
    // in the second line "two" starts at offset 6, after a tab and a blank.
    struct {
        int n;
        const char *line;
        int offset; // where the field starts, -1 for none
        const char *field;
    } cases[] = {
        {1, "a b", 0, "a"},
        {2, " one\t two  three", 6, "two"},
        {3, " one\t two  three", 11, "three"},
        {4, " one\t two  three", -1, nullptr},
        {2, ".so   ", -1, nullptr},
        {1, "", -1, nullptr},
        {1, " \t ", -1, nullptr},
        {0, "a b", -1, nullptr},
        {-1, "a b", -1, nullptr},
        {3, ".^# 1 <prolog>", 6, "<prolog>"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " of \"" + c.line + "\"");
        char *before = m->tab.fieldcopy;
        // Compares addresses and not text: without keeping, the result points into the line itself
        // and is not ended at the field's end.
        EXPECT_EQ(Field(m, c.n, c.line, 0), c.offset < 0 ? nullptr : c.line + c.offset);
        EXPECT_EQ(m->tab.fieldcopy, before); // only a keeping call touches the copy
        const char *kept = Field(m, c.n, c.line, 1);
        if (c.field) {
            EXPECT_STREQ(kept, c.field);
            EXPECT_EQ(kept, m->tab.fieldcopy);
        } else {
            EXPECT_EQ(kept, nullptr);
            EXPECT_EQ(m->tab.fieldcopy, nullptr); // the last copy is released anyway
        }
    }
}

TEST_F(Tables, AFieldCopyTakenOverSurvivesTheNextCopy)
{
    const char *name = Field(m, 2, ".so file.t", 1);
    char *mine = m->tab.fieldcopy;
    // Clearing the slot hands the copy over to mine. Left in place, it would be released by the
    // next keeping call and mine would dangle.
    m->tab.fieldcopy = nullptr;
    EXPECT_STREQ(Field(m, 1, "other", 1), "other");
    EXPECT_EQ(mine, name);
    EXPECT_STREQ(mine, "file.t");
    // Freestr takes the address of the pointer so that it can set it to null, which makes a second
    // call harmless.
    Freestr(&mine);
    EXPECT_EQ(mine, nullptr);
    Freestr(&mine); // an empty slot is left alone
    Freestr(nullptr);
    char *copy = Newstr(m, "text");
    EXPECT_STREQ(copy, "text");
    Freestr(&copy);
}

TEST_F(Tables, ScannameTakesTheTwoCharactersAfterLeadingBlanks)
{
    // Only blanks are skipped in front; a tab counts as a character, so "\tab" gives a tab and
    // "a". After the first character a blank is taken as it is, so "a b" gives "a " and a count of
    // 2.
    struct {
        const char *text;
        int taken;
        const char *name;
    } cases[] = {
        {"", 0, ""},        {"   ", 0, ""},     {"a", 1, "a"},    {"   a", 1, "a"},
        {"ab", 2, "ab"},    {"  abc", 2, "ab"}, {"a b", 2, "a "}, {"a\tb", 2, "a\t"},
        {"\tab", 2, "\ta"}, {"\t", 1, "\t"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // Filled with x so that a missing terminator shows; strnlen below keeps the comparison
        // inside the three bytes even then.
        char name[3] = {'x', 'x', 'x'};
        EXPECT_EQ(Scanname(c.text, name), c.taken);
        EXPECT_EQ(std::string(name, strnlen(name, 3)), c.name);
        EXPECT_EQ(name[2], 0);
    }
    // what a removal hands on finds the one-character name
    char name[3];
    Scanname(" a b", name);
    Seeknum(m, "a", 1, 1);
    EXPECT_EQ(Seeknum(m, name, 0, 0), 0);
}

TEST_F(Tables, ScanregnameReadsOneCharacterOrTwoAfterAParenthesis)
{
    // The returned position is the last character used, so the caller goes on one past it: for
    // "n(ab+1" that is offset 3, and "+1" follows. With "n" alone nothing is read and the position
    // stays on the letter itself.
    struct {
        const char *text; // from the escape letter on
        const char *name;
        int last; // offset of the returned position
    } cases[] = {
        {"n(ab+1", "ab", 3},
        {"n(ab", "ab", 3},
        {"nx+1", "x", 1},
        {"nx", "x", 1},
        {"n((a", "(a", 3},
        {"n(a b", "a ", 3},
        // a name cut off by the end: the last character there is, never the end itself
        {"n(a", "a", 2},
        {"n(", "", 1},
        {"n", "", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        char name[3] = {'x', 'x', 'x'};
        const char *last = Scanregname(c.text, name);
        EXPECT_EQ(last - c.text, c.last);
        EXPECT_EQ(std::string(name, strnlen(name, 3)), c.name);
        EXPECT_EQ(name[2], 0);
        EXPECT_NE(*last, 0); // the caller may always go on after it
    }
}

} // namespace
