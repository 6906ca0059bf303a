// Unit tests of the configuration file of the font filter: the value notation and the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glyphmap/glyphmap.h"

namespace
{

// A run record whose messages are captured.
struct Captured {
    Glyphmap g;
    char *errbuf = nullptr;
    size_t errlen = 0;
    FILE *err;
    Captured()
    {
        // The stream keeps the addresses of errbuf and errlen and stores through them at each
        // flush and at the close, so a Captured must not be copied or moved.
        err = open_memstream(&errbuf, &errlen);
        Glyphmapinit(&g, "bin/glyphmap", stdin, stdout, err);
    }
    ~Captured()
    {
        // Closing flushes and may still move the buffer, so errbuf can be freed only after it.
        fclose(err);
        free(errbuf);
    }
    std::string Messages()
    {
        // Until a flush, errbuf and errlen may lag behind what was written.
        fflush(err);
        return std::string(errbuf, errlen);
    }
};

// Writes a configuration file to a temporary path and returns the path.
std::string Writeconfig(const char *text)
{
    const char *dir = getenv("TMPDIR");
    std::string tmpl = std::string(dir != nullptr ? dir : P_tmpdir) + "/glyphmapcf.XXXXXX";
    // mkstemp writes the real name over the X's, so it needs a writable array with a closing zero
    // byte.
    std::vector<char> path(tmpl.begin(), tmpl.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());
    FILE *f = fdopen(fd, "w");
    fputs(text, f);
    fclose(f);
    return path.data();
}

} // namespace

// An octal escape takes three digits and a hex escape two, no more: \1011 is octal 101, the letter
// A, then a plain 1. \E and \e give ESC; a backslash before another character, capital X included,
// leaves that character. EXPECT_STREQ stops at a zero byte, so what follows \000 is not compared.
TEST(GlyphmapDecodestr, DecodesTheValueNotation)
{
    static const struct {
        const char *text, *bytes;
    } table[] = {
        {"plain text ", "plain text "},
        {"\\033[1m", "\033[1m"},
        {"\\377", "\377"},
        {"\\x1b\\x1B\\xfF", "\033\033\377"},
        {"\\E\\e", "\033\033"},
        {"\\Ex", "\033x"},
        {"\\8\\n\\\\\\X41", "8n\\X41"},
        {"\\1011", "A1"},
        {"ab\\000cd", "ab"},
        {"ab\\x00cd", "ab"},
        {"", ""},
    };
    for (auto &t : table) {
        Captured c;
        char *s = Decodestr(&c.g, t.text);
        ASSERT_NE(s, nullptr) << t.text;
        EXPECT_STREQ(s, t.bytes) << t.text;
        EXPECT_EQ(c.Messages(), "");
        free(s);
    }
}

// A fault gives null and a single message that ends with the bytes decoded so far. Octal needs all
// three digits, so \07 fails, and the value must fit a byte: \400 is 256, one too many. In the
// last row the decoded zero byte ends the quoted text, so b is not shown.
TEST(GlyphmapDecodestr, ReportsEachFaultyEscapeWithTheBytesBeforeIt)
{
    static const struct {
        const char *text, *message;
    } table[] = {
        {"ab\\33x", "glyphmap: non-octal char : ab\n"},
        {"\\E\\3", "glyphmap: non-octal char : \033\n"},
        {"\\07", "glyphmap: non-octal char : \n"},
        {"x\\400", "glyphmap: octal char > 0377 : x\n"},
        {"\\777", "glyphmap: octal char > 0377 : \n"},
        {"\\x1", "glyphmap: non-hex char : \n"},
        {"y\\xg0", "glyphmap: non-hex char : y\n"},
        {"\\x", "glyphmap: non-hex char : \n"},
        {"end\\", "glyphmap: no char after \\ : end\n"},
        {"a\\000b\\x1", "glyphmap: non-hex char : a\n"},
    };
    for (auto &t : table) {
        Captured c;
        EXPECT_EQ(Decodestr(&c.g, t.text), nullptr) << t.text;
        EXPECT_EQ(c.Messages(), t.message) << t.text;
    }
}

// An unindented line opens a device, and the tabbed lines after it belong to that device. The name
// of a font ends at the first = after f=, so f=two=a=b gives the name two and the string a=b. The
// default is the later of the two devices.
TEST(GlyphmapLoadconfig, KeepsTheDevicesNewestFirstWithTheirStringsAndFonts)
{
    std::string path = Writeconfig("first\n"
                                   "\tb=\n"
                                   "\tf=one=1\n"
                                   "\tf==empty\n"
                                   "\tf=two=a=b\n"
                                   "second  \n"
                                   "\tr=R\n"
                                   "\ti=I\n");
    Captured c;
    EXPECT_EQ(Loadconfig(&c.g, path.c_str()), 1);
    EXPECT_EQ(c.Messages(), "");
    EXPECT_STREQ(c.g.defaultdev, "second  ");
    EXPECT_STREQ(c.g.configpath, path.c_str());
    // The last device of the file heads the list, while the fonts of a device, checked below, keep
    // the order of the file.
    Devdef *second = c.g.devices, *first = second->next;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->next, nullptr);
    EXPECT_STREQ(second->strings[Fontrow('R')], "R");
    EXPECT_STREQ(second->strings[Fontrow('I')], "I");
    EXPECT_EQ(second->strings[Fontrow('B')], nullptr);
    EXPECT_EQ(second->fonts, nullptr);
    // An empty value is a present, empty string, not an absent one.
    ASSERT_NE(first->strings[Fontrow('B')], nullptr);
    EXPECT_STREQ(first->strings[Fontrow('B')], "");
    EXPECT_EQ(first->strings[Fontrow('I')], nullptr);
    Fontdef *f = first->fonts;
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "one");
    EXPECT_STREQ(f->string, "1");
    ASSERT_NE(f->next, nullptr);
    EXPECT_STREQ(f->next->name, "");
    EXPECT_STREQ(f->next->string, "empty");
    ASSERT_NE(f->next->next, nullptr);
    EXPECT_STREQ(f->next->next->name, "two");
    EXPECT_STREQ(f->next->next->string, "a=b");
    EXPECT_EQ(Findfont(first, ""), f->next);
    // The stored name ends in two blanks and the lookup wants all of it, so the bare word finds
    // nothing.
    EXPECT_EQ(Finddevice(&c.g, "second"), nullptr);
    remove(path.c_str());
}

// The failed \400 clears the string that b=bold had set. A font whose string fails still enters
// the list, with a null string. The record after both faults is read as usual, yet the result is
// 0.
TEST(GlyphmapLoadconfig, ReplacesAStringByALaterFailedOneAndReadsOn)
{
    std::string path = Writeconfig("dev\n"
                                   "\tb=bold\n"
                                   "\tb=\\400\n"
                                   "\tf=bad=\\x\n"
                                   "\ti=after\n");
    Captured c;
    EXPECT_EQ(Loadconfig(&c.g, path.c_str()), 0);
    EXPECT_EQ(c.Messages(), "glyphmap: octal char > 0377 : \nglyphmap: non-hex char : \n");
    Devdef *d = c.g.devices;
    EXPECT_EQ(d->strings[Fontrow('B')], nullptr);
    ASSERT_NE(d->fonts, nullptr);
    EXPECT_STREQ(d->fonts->name, "bad");
    EXPECT_EQ(d->fonts->string, nullptr);
    EXPECT_STREQ(d->strings[Fontrow('I')], "after");
    remove(path.c_str());
}

TEST(GlyphmapLoadconfig, FindsTheFileInTheBuiltInDirectoryWithoutMorllib)
{
    unsetenv("MORLLIB");
    Captured c;
    // The result is ignored because only the path matters here, whether or not such a file exists.
    Loadconfig(&c.g, nullptr);
    std::string path = c.g.configpath;
    EXPECT_NE(path, "c:/sys/lib/morl/glyphmap.cf");
    EXPECT_EQ(path.substr(path.size() - 12), "/glyphmap.cf");
    setenv("MORLLIB", "some/dir", 1);
    Captured d;
    Loadconfig(&d.g, nullptr);
    EXPECT_STREQ(d.g.configpath, "some/dir/glyphmap.cf");
    unsetenv("MORLLIB");
}

// A name with a backslash is cut there and its slashes are left alone, so a\b/glyphmap gives
// b/glyphmap. Slashes count only when there is no backslash.
TEST(GlyphmapProgname, TakesTheLastComponentBackslashFirst)
{
    EXPECT_STREQ(Progname("glyphmap"), "glyphmap");
    EXPECT_STREQ(Progname("/usr/bin/glyphmap"), "glyphmap");
    EXPECT_STREQ(Progname("c:\\bin\\glyphmap"), "glyphmap");
    EXPECT_STREQ(Progname("a/b\\glyphmap"), "glyphmap");
    EXPECT_STREQ(Progname("a\\b/glyphmap"), "b/glyphmap");
}
