// Unit tests of the preprocessor's hyphenation: patterns read from small invented files, the
// break points of words, and the soft hyphens written into translated text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "manprep/manprep.h"

namespace
{

// A fresh run with the patterns of a file written from text; err collects the messages.
struct Hyphenprep {
    Prep *p;
    FILE *err;
    std::string path;
    int read;
    explicit Hyphenprep(const char *patterns)
    {
        p = (Prep *)calloc(1, sizeof(Prep));
        err = tmpfile();
        Prepinit(p, "manprep", stdin, stdout, err);
        const char *dir = getenv("TMPDIR");
        path = std::string(dir != nullptr ? dir : "/tmp") + "/hyphenXXXXXX";
        // mkstemp fills in the X's in place, so from here on path is the real name, which the
        // messages quote and the destructor unlinks.
        int fd = mkstemp(path.data());
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failure here is recorded and the code runs on.
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, patterns, strlen(patterns)), (ssize_t)strlen(patterns));
        close(fd);
        read = Readpatterns(p, path.c_str());
    }
    ~Hyphenprep()
    {
        unlink(path.c_str());
        fclose(err);
        free(p);
    }
    std::string Messages()
    {
        std::string s;
        // A stream needs repositioning between writing and reading; going back to the start also
        // makes each call return all messages so far.
        rewind(err);
        int c;
        while ((c = getc(err)) != EOF)
            s += (char)c;
        return s;
    }
    // The word with a hyphen at each break point.
    std::string Broken(const char *word, int left, int right)
    {
        int len = (int)strlen(word);
        uint64_t points = Breakpoints(p, word, len, left, right);
        std::string s;
        for (int k = 0; k < len; k++) {
            // Bit k stands for a break before letter k, counted from 0: ba-na-na is bits 2 and 4,
            // the value 20. The shift is defined only for k below 64, so longer words must not be
            // passed.
            if (points >> k & 1) s += '-';
            s += word[k];
        }
        return s;
    }
    std::string Hyphenated(const char *text)
    {
        static char out[WORKMAX];
        int n = Hyphenate(p, text, (int)strlen(text), out, WORKMAX);
        return n == 0 ? std::string("(unchanged)") : std::string(out, n);
    }
};

// A digit is the level at its place, a leading dot the start of the word, and a word with hyphens
// an exception. In banana a1n matches twice and allows both breaks; in cabana .caba2n sets 2 over
// that 1, and an even level forbids. The digit after \xa9 is written \x31 because a plain 1 would
// be read as part of the hex escape.
const char Patterns[] = "ASCII\n"
                        "LEFTHYPHENMIN 2\n"
                        "a1n\n"
                        "1ta\n"
                        ".caba2n\n"
                        "3ist\n"
                        "t2i\n"
                        "ab\xc3\xa9\x31\n" // a letter of another alphabet: not ours, skipped
                        "ex-cep-tions\n";

} // namespace

// The two numbers are the fewest letters before and after a break. The second break of banana
// leaves 2 letters, so a right of 3 drops it. In artist 3ist and t2i meet before the i, and the 3
// wins.
TEST(ManprepHyphen, FindsTheBreakPointsOfAWordByItsPatterns)
{
    Hyphenprep h(Patterns);
    ASSERT_EQ(h.read, 1);
    static const struct {
        const char *claim, *word;
        int left, right;
        const char *broken;
    } table[] = {
        {"an odd level between two letters allows a break", "banana", 2, 2, "ba-na-na"},
        {"no break leaves fewer letters after it than the setting", "banana", 2, 3, "ba-nana"},
        {"nor fewer before it", "anatase", 3, 2, "ana-tase"},
        {"a higher even level of a longer pattern forbids it", "cabana", 2, 2, "cabana"},
        {"the dot ties a pattern to the start of the word only", "acaban", 1, 1, "acaba-n"},
        {"the highest level at a place counts, odd over a lower even", "artist", 2, 2, "art-ist"},
        {"an exception word has the breaks it is written with", "exceptions", 2, 3, "ex-cep-tions"},
        {"the exception still keeps the fewest letters", "exceptions", 3, 3, "excep-tions"},
        {"a word shorter than the letters before and after is whole", "tan", 2, 2, "tan"},
    };
    for (auto &t : table)
        EXPECT_EQ(h.Broken(t.word, t.left, t.right), t.broken) << t.claim;
}

// The soft hyphen goes directly before the letter that starts the next part, so in ba\fBnana it
// follows the font change. The name an in \(an belongs to the escape and does not join banana.
// Here banana gets one break, not two, as with a right of 3 above.
TEST(ManprepHyphen, WritesSoftHyphensIntoWordsAndNeverIntoEscapes)
{
    Hyphenprep h(Patterns);
    ASSERT_EQ(h.read, 1);
    static const struct {
        const char *claim, *in, *out;
    } table[] = {
        {"every word of the line, capitals read as small letters", "BANANA and banana",
         "BA\\%NANA and ba\\%nana"},
        {"a font change between letters keeps the run whole", "ba\\fBnana\\fR",
         "ba\\fB\\%nana\\fR"},
        {"the letters of escapes are no word", "\\fBbanana\\fP\\(anbanana",
         "\\fBba\\%nana\\fP\\(anba\\%nana"},
        {"each run of letters between other characters", "--banana=banana/x",
         "--ba\\%nana=ba\\%nana/x"},
        {"a word with a soft hyphen of its own is the page's", "ba\\%nana banana",
         "ba\\%nana ba\\%nana"},
        {"also when the soft hyphen starts it", "\\%banana", "(unchanged)"},
        {"a line without a break point", "a tan cat", "(unchanged)"},
        {"a run of more letters than are hyphenated stays whole",
         "banananananananananananananananananananananananananananananananananan", "(unchanged)"},
    };
    for (auto &t : table)
        EXPECT_EQ(h.Hyphenated(t.in), t.out) << t.claim;
}

TEST(ManprepHyphen, HyphenatesAtEveryPlaceOfALongLine)
{
    // The line is read in blocks of 64 bytes, eight at a time: a run across their edges is one.
    Hyphenprep h(Patterns);
    std::string in, out;
    // Each round adds 8 to 16 bytes, so the words shift against the blocks. In the 470 bytes of
    // input one banana starts exactly at byte 128, and another starts at 317 and runs across the
    // edge at 320. The x runs match no pattern and come out as they went in.
    for (int k = 0; k < 40; k++) {
        std::string pad(k % 9, 'x');
        in += pad + " banana ";
        out += pad + " ba\\%nana ";
    }
    EXPECT_EQ(h.Hyphenated(in.c_str()), out);
}

TEST(ManprepHyphen, RefusesAFileThatHoldsNoPatternsOrALineThatIsNone)
{
    // The message follows "manprep: " and the file's name.
    static const struct {
        const char *claim, *file, *message;
    } table[] = {
        {"two digits together", "ASCII\na1n\na12b\n",
         ":3: not a hyphenation pattern: a12b; no hyphenation\n"},
        {"a dot inside", "ASCII\na.n\n", ":2: not a hyphenation pattern: a.n; no hyphenation\n"},
        {"a blank inside", "ASCII\na1 n\n",
         ":2: not a hyphenation pattern: a1 n; no hyphenation\n"},
        {"digits only", "ASCII\n12\n", ":2: not a hyphenation pattern: 12; no hyphenation\n"},
        {"only the encoding", "ASCII\n", ": no hyphenation patterns\n"},
    };
    for (auto &t : table) {
        Hyphenprep h(t.file);
        EXPECT_EQ(h.read, 0) << t.claim;
        EXPECT_EQ(h.p->hy.on, 0) << t.claim;
        EXPECT_EQ(h.Messages(), "manprep: " + h.path + t.message) << t.claim;
    }
}

TEST(ManprepHyphen, AFileThatIsNotThereIsNoHyphenationWithoutAMessage)
{
    Hyphenprep h(Patterns);
    // This second read, on a run that already holds patterns, must return 0 and stay silent,
    // unlike the refusals above. The empty messages also show that the first file was read without
    // complaint.
    EXPECT_EQ(Readpatterns(h.p, "/nonexistent/hyph.dic"), 0);
    EXPECT_EQ(h.Messages(), "");
}
