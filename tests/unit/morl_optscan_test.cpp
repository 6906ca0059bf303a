// Unit tests of the option scanner shared by morl and glyphmap: every path of one call, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/optscan.h"

namespace
{

// One scan of a command line to the end of its options: each result as "letter" or
// "letter=argument", then the first operand's index and the messages written.
struct Scan {
    std::vector<std::string> results;
    int operand = 0;
    std::string messages;
};

// Words are passed as a main function would get them, command name first, so index 1 is the first
// word scanned. A null err stream is not tried here: with printerrors 0 the scanner still gets a
// working stream, and the empty text shows that it wrote nothing.
Scan Scanline(std::vector<const char *> words, const char *letters, int printerrors = 1)
{
    std::vector<char *> argv;
    for (const char *w : words)
        argv.push_back((char *)w);
    // The closing null stands one past argc, as in the argv of main; argc counts the words alone.
    argv.push_back(nullptr);
    int argc = (int)words.size();
    char *buf = nullptr;
    size_t len = 0;
    FILE *err = open_memstream(&buf, &len);
    Optscan s;
    Optinit(&s);
    // Set after Optinit, so that nothing Optinit stores there can replace the caller's choice.
    s.printerrors = printerrors;
    Scan r;
    int c;
    // A bound well above any line here: a scanner that stops advancing fails instead of hanging.
    for (int calls = 0; calls < 50 && (c = Optnext(&s, argc, argv.data(), letters, err)) != OPTEND;
         calls++) {
        std::string item(1, (char)c);
        // A null arg means that the letter took no argument, while an empty one still adds the
        // equals sign: -c followed by an empty word gives "c=", not "c".
        if (s.arg != nullptr) item += std::string("=") + s.arg;
        r.results.push_back(item);
    }
    r.operand = s.index;
    fclose(err);
    // The stream's buffer and length are sure to be current only after a flush or close, so the
    // text is copied after fclose and before free.
    r.messages.assign(buf, len);
    free(buf);
    return r;
}

using Items = std::vector<std::string>;

} // namespace

TEST(Optscan, TakesLettersArgumentsAndTheEndOfTheOptions)
{
    static const struct {
        const char *claim;
        std::vector<const char *> words;
        Items results;
        // Index of the first word that is not an option; it equals the number of words when no
        // operand is left.
        int operand;
    } table[] = {
        {"no words after the command: no options", {"glyphmap"}, {}, 1},
        {"a word without a dash is the first operand", {"glyphmap", "file"}, {}, 1},
        {"a letter alone", {"glyphmap", "-h"}, {"h"}, 2},
        {"grouped letters, the last of them taking the next word",
         {"glyphmap", "-hd", "x", "file"},
         {"h", "d=x"},
         3},
        {"a letter given twice is taken twice", {"glyphmap", "-hh"}, {"h", "h"}, 2},
        {"an attached argument is the rest of the word, whatever it holds",
         {"glyphmap", "-dtty", "-c-h", "-fd:"},
         {"d=tty", "c=-h", "f=d:"},
         4},
        {"an attached argument ends a group", {"glyphmap", "-hdtty", "file"}, {"h", "d=tty"}, 2},
        {"a detached argument is taken even when it looks like an option or is empty",
         {"glyphmap", "-d", "-h", "-c", ""},
         {"d=-h", "c="},
         5},
        {"a detached argument may be --", {"glyphmap", "-d", "--"}, {"d=--"}, 3},
        {"-- is skipped and ends the options", {"glyphmap", "-h", "--", "-d", "x"}, {"h"}, 3},
        {"-- alone leaves no operand", {"glyphmap", "--"}, {}, 2},
        {"- alone is the first operand", {"glyphmap", "-h", "-", "-h"}, {"h"}, 2},
        {"words after the first operand are never looked at", {"glyphmap", "file", "-h"}, {}, 1},
        {"an empty word is the first operand", {"glyphmap", "", "-h"}, {}, 1},
    };
    for (auto &t : table) {
        SCOPED_TRACE(t.claim);
        // In the letter list a colon marks the letter before it as taking an argument: c, d and f
        // take one, h does not.
        Scan r = Scanline(t.words, "c:d:f:h");
        EXPECT_EQ(r.results, t.results);
        EXPECT_EQ(r.operand, t.operand);
        EXPECT_EQ(r.messages, "");
    }
}

// A refused letter gives '?' and the scan goes on inside the same word, so -xh still yields h. The
// word --x is not the closing --, so its second dash and its x are refused one after the other.
TEST(Optscan, RefusesUnknownLettersAndColonsAndGoesOn)
{
    Scan r = Scanline({"./bin/glyphmap", "-xh", "-:", "--x", "-d", "tty", "file"}, "c:d:f:h");
    EXPECT_EQ(r.results, (Items{"?", "h", "?", "?", "?", "d=tty"}));
    EXPECT_EQ(r.operand, 6);
    // The command name exactly as given, not the last component of it.
    EXPECT_EQ(r.messages, "./bin/glyphmap: illegal option -- x\n"
                          "./bin/glyphmap: illegal option -- :\n"
                          "./bin/glyphmap: illegal option -- -\n"
                          "./bin/glyphmap: illegal option -- x\n");
}

// In -hf the f is last in its word and no word follows, so the result is '?' and the index still
// moves on to 2, the word count.
TEST(Optscan, StepsPastAWordWhoseLetterLacksItsArgument)
{
    static const struct {
        std::vector<const char *> words;
        Items results;
        int operand;
    } table[] = {
        {{"morl", "-f"}, {"?"}, 2},
        {{"morl", "-hf"}, {"h", "?"}, 2},
        {{"morl", "-h", "-f"}, {"h", "?"}, 3},
    };
    for (auto &t : table) {
        Scan r = Scanline(t.words, "f:m:h");
        EXPECT_EQ(r.results, t.results) << t.words.back();
        EXPECT_EQ(r.operand, t.operand) << t.words.back();
        EXPECT_EQ(r.messages, "morl: option requires an argument -- f\n") << t.words.back();
    }
}

// Scanline appends any arg that is not null, so a value left over from -dtty would show here as
// "?=tty" instead of "?".
TEST(Optscan, LeavesNoEarlierArgumentBehindARefusedLetter)
{
    Scan r = Scanline({"glyphmap", "-dtty", "-x", "-d", "a", "-f"}, "c:d:f:h");
    EXPECT_EQ(r.results, (Items{"d=tty", "?", "d=a", "?"}));
    EXPECT_EQ(r.operand, 6);
}

// The switch silences both kinds of message, the unknown x and the d without its argument, but the
// results and the index stay as they would be with messages.
TEST(Optscan, WritesNothingWithTheErrorSwitchOff)
{
    Scan r = Scanline({"glyphmap", "-x", "-d"}, "c:d:f:h", 0);
    EXPECT_EQ(r.results, (Items{"?", "?"}));
    EXPECT_EQ(r.operand, 3);
    EXPECT_EQ(r.messages, "");
}
