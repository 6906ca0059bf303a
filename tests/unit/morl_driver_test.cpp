// The driver's reporter, its output primitives, its fatal exit and the 16-bit conversion.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "morl/morl.h"
#include "tests/unit/testrun.h"

namespace
{

// A fresh run whose output and messages land in temporary files, before start-up.
struct Fixture : Testrun {
    // Start-up is left to the tests that need it, which call Setupshared or Morlmain themselves.
    Fixture() : Testrun(false) {}
};

// The result is the width after the number is put in, sign included: "a%b%c" on page 7 is 5 wide
// and keeps its second percent, and a lone percent on page -40 is 3 wide.
TEST(Puttitle, PutsThePageNumberInPlaceOfTheFirstPercent)
{
    struct {
        const char *text;
        int16_t pageno;
        int width;
        const char *written;
    } cases[] = {
        {"= % -", 12, 6, "= 12 -"}, {"Contents", 3, 8, "Contents"},      {"a%b%c", 7, 5, "a7b%c"},
        {"%", -40, 3, "-40"},       {"page %", 32767, 10, "page 32767"}, {"", 1, 0, ""},
    };
    for (auto &c : cases) {
        Fixture f;
        EXPECT_EQ(Puttitle(f.m, c.text, c.pageno, 1), c.width) << c.text;
        EXPECT_EQ(f.Out(), c.written) << c.text;
        // The same call with 0 last must measure the same width. Out returns only what was written
        // since it was last asked, so the empty string here proves that this second call stayed
        // silent.
        EXPECT_EQ(Puttitle(f.m, c.text, c.pageno, 0), c.width) << c.text;
        EXPECT_EQ(f.Out(), "") << "measuring only writes nothing: " << c.text;
    }
}

TEST(Puttitle, AnAbsentTitleTakesNoRoom)
{
    Fixture f;
    // A null title is valid input and has the width 0, like an empty one.
    EXPECT_EQ(Puttitle(f.m, nullptr, 5, 1), 0);
    EXPECT_EQ(f.Out(), "");
}

TEST(Outputswitch, SilencesEveryPrimitiveButKeepsTheTitleWidth)
{
    Fixture f;
    Putch(f.m, 'a');
    Putstr(f.m, "bc");
    f.m->run.outswitch = 1;
    Putch(f.m, 'x');
    Putstr(f.m, "yz");
    // With the switch on, nothing is written, yet the width is still 6, so a caller's reckoning of
    // columns does not depend on the switch.
    EXPECT_EQ(Puttitle(f.m, "= % -", 12, 1), 6);
    f.m->run.outswitch = 0;
    Putch(f.m, 'd');
    EXPECT_EQ(f.Out(), "abcd");
}

TEST(Diagnose, LocatedMessageShowsFileLineAndInputLine)
{
    Fixture f;
    auto *r = &f.m->run;
    r->filename = (char *)"<prolog>";
    r->lineno = 14;
    strcpy(r->inputline, ".so");
    // The message brings its own leading blank, as the reporter puts none after the colon. The
    // input line is added behind " - ".
    Diagnose(f.m, ERROR, LOCATED, " no file specified", nullptr);
    EXPECT_EQ(f.Err(), "morl: (<prolog>, 14): no file specified - .so\n");
    EXPECT_EQ(r->errflag, 1);
    // The fourth argument is joined on directly, so the blank before xx is the one that ends "
    // unknown ".
    Diagnose(f.m, ERROR, LOCATED, " unknown ", "xx");
    EXPECT_EQ(f.Err(), "morl: (<prolog>, 14): unknown xx - .so\n");
    // A missing file name is shown as (null) and an empty input line leaves the bare " - " at the
    // end. Null message texts add nothing.
    r->filename = nullptr;
    r->inputline[0] = '\0';
    Diagnose(f.m, ERROR, LOCATED, nullptr, nullptr);
    EXPECT_EQ(f.Err(), "morl: ((null), 14): - \n");
}

// A plain report has neither location nor input line, so a blank after the colon appears only if
// the message starts with one. Two null texts still give the program name, the colon and a
// newline.
TEST(Diagnose, PlainMessageFollowsTheColonDirectly)
{
    Fixture f;
    EXPECT_EQ(f.m->run.errflag, 0);
    Diagnose(f.m, ERROR, PLAIN, "illegal -f option: ", "x");
    Diagnose(f.m, ERROR, PLAIN, " can't find ", "lib/mxx.mac");
    Diagnose(f.m, ERROR, PLAIN, nullptr, nullptr);
    EXPECT_EQ(f.Err(), "morl:illegal -f option: x\nmorl: can't find lib/mxx.mac\nmorl:\n");
    EXPECT_EQ(f.m->run.errflag, 1);
}

TEST(Pass3report, MessageFormShowsTheGivenLocationAndLeavesTheErrorFlag)
{
    Fixture f;
    Pass3report(f.m, CMD_MESSAGE, "doc", "hello there", 9, nullptr);
    Pass3report(f.m, CMD_MESSAGE, nullptr, nullptr, 0, "ignored");
    EXPECT_EQ(f.Err(), "morl: (doc, 9) hello there\nmorl: (<none>, 0) <none>\n");
    EXPECT_EQ(f.m->run.errflag, 0);
}

TEST(Pass3report, ErrorFormShowsTheCallAndSetsTheErrorFlag)
{
    Fixture f;
    Pass3report(f.m, CMD_KEEP, "bogus", "x", 12, "output line too big");
    // Here null strings are shown empty, and a null last argument drops the " - " tail altogether.
    // The first number printed is the command itself, which is why an unknown 70 comes out as
    // len=70.
    Pass3report(f.m, 70, nullptr, nullptr, -1, nullptr);
    EXPECT_EQ(f.Err(),
              "morl: pass3, len=-1, word=\"bogus\", sarg=\"x\", narg=12 - output line too big\n"
              "morl: pass3, len=70, word=\"\", sarg=\"\", narg=-1\n");
    EXPECT_EQ(f.m->run.errflag, 1);
}

// A stream with a stdio buffer of a given size that records every write it makes: the step
// of the script that made it and the bytes. From its failat-th write on it fails them all.
struct Sink {
    std::string log;
    // Writes are counted only when failat is above 0, so 0 means that no write fails. With failat
    // 3 the first two writes are logged and the third and later ones fail.
    int step = 0, writes = 0, failat = 0;
    std::string buffer;
    FILE *f = nullptr;

    // The stream keeps the address of this object and of its buffer, so a Sink must stay where it
    // was built and not be copied.
    Sink(size_t size, int fail) : failat(fail), buffer(size, '\0')
    {
        cookie_io_functions_t io = {nullptr, Write, nullptr, nullptr};
        f = fopencookie(this, "w", io);
        // The buffer has to be set before the first output on the stream. Its size decides where
        // blocks end, which is what the test compares.
        setvbuf(f, buffer.data(), _IOFBF, size);
    }
    ~Sink()
    {
        // Closing flushes what is left through Write into log. That works because members are
        // destroyed only after the destructor's body has run.
        fclose(f);
    }
    static ssize_t Write(void *cookie, const char *bytes, size_t n)
    {
        Sink *s = (Sink *)cookie;
        if (s->failat > 0 && ++s->writes >= s->failat) {
            errno = ENOSPC;
            return -1;
        }
        // Each entry carries its step, as in [3:abc], so equal logs mean equal bytes, equal block
        // boundaries and equal timing.
        s->log += "[" + std::to_string(s->step) + ":" + std::string(bytes, n) + "]";
        return (ssize_t)n;
    }
};

// The run's own output buffer writes what stdio would have written, when it would have, and
// fails at the same step: pieces of every length from a byte to more than two blocks, pieces
// that fill the buffer exactly, single bytes on a full buffer, and a failing write on the
// way. The script is played once through stdio alone and once through the run's buffer.
TEST(Outputbuffer, WritesTheBlocksStdioWouldAtTheSameSteps)
{
    // A small power of two, a size that is not one, and a common block size, so that no rounding
    // to a power of two can go unnoticed.
    for (size_t size : {128, 200, 4096}) {
        // No failure, failure at the very first write, and failure after two good ones.
        for (int failat : {0, 1, 3}) {
            std::vector<size_t> pieces; // 0: a single byte
            // The lengths run from 0 to 2 * size + 2 in a scattered but repeatable order. For size
            // 128 the modulus is 259, so i = 1 gives 38 and i = 8 gives 360 - 259 = 101. Each
            // seventh piece, and a remainder of 0, is a single byte.
            for (size_t i = 0; i < 300; i++)
                pieces.push_back(i % 7 == 0 ? 0 : (i * 37 + i * i) % (2 * size + 3));
            // The first two add up to exactly one buffer, and the single byte comes straight after
            // them.
            pieces.push_back(size - 5), pieces.push_back(5), pieces.push_back(0);
            pieces.push_back(3 * size), pieces.push_back(size);
            std::string text;
            // As long as the longest piece, 3 * size, since every piece is read from the start of
            // text. The running alphabet makes a shifted or lost byte show in the log.
            for (size_t i = 0; i < 3 * size; i++)
                text += (char)('a' + i % 26);

            Sink stdio(size, failat), own(size, failat);
            std::string stdiofailed, ownfailed;
            Morl *m = (Morl *)calloc(1, sizeof(Morl));
            Morlinit(m, "morl", stdin, own.f, stderr);
            // The run takes its block size from the stream's own buffer, so this must come after
            // the Sink has set it. The check that follows stops the test if the sizes differ, as
            // the logs could not match then.
            Outputbuffer(m);
            ASSERT_EQ(m->run.outblock.size, size);
            for (size_t n : pieces) {
                // Counted up before the piece is put out, so a write caused by the piece is logged
                // under that piece's step.
                stdio.step++, own.step++;
                if (n == 0) {
                    putc('x', stdio.f);
                    Putch(m, 'x');
                } else {
                    fwrite(text.data(), 1, n, stdio.f);
                    Putbytes(m, text.data(), n);
                }
                // One digit per step. The error flag of a stream stays set, so a failure at the
                // fourth step reads 0001111 and so on, and comparing the strings compares the step
                // of the first failure.
                stdiofailed += ferror(stdio.f) ? '1' : '0';
                ownfailed += ferror(own.f) ? '1' : '0';
            }
            // The last flush is a step of its own, which keeps its bytes apart from those of the
            // last piece.
            stdio.step++, own.step++;
            fflush(stdio.f);
            // Two stages: the run's block goes to the stream first, then the stream is flushed in
            // case it holds bytes itself.
            Outputflush(m);
            fflush(own.f);
            EXPECT_EQ(ownfailed, stdiofailed) << size << " " << failat;
            EXPECT_EQ(own.log, stdio.log) << size << " " << failat;
            // The run goes before its stream: the Sinks close theirs only at the end of this
            // loop's body.
            Morlrelease(m);
            free(m);
        }
    }
}

// The fatal path runs in a child: its messages go to the real standard error, its output to
// a temporary file it shares with the parent, which reads it afterwards to see that the
// output was flushed before the exit.
TEST(DriverDeathTest, FatalMessageFlushesTheOutputAndExitsWithOne)
{
    // Opened before the child is started, so that the child inherits the same open file.
    FILE *shared = tmpfile();
    ASSERT_NE(shared, nullptr);
    // Should the fatal call return, the child prints "returned" and exits with 7, which breaks
    // both the expected status and the anchored message.
    EXPECT_EXIT(
        {
            Morl *m = (Morl *)calloc(1, sizeof(Morl));
            Morlinit(m, "morl", stdin, shared, stderr);
            m->run.filename = (char *)"<prolog>";
            m->run.lineno = 3;
            strcpy(m->run.inputline, ".de xx");
            Putstr(m, "written before");
            Diagnose(m, FATAL, LOCATED, " too many macros", nullptr);
            fprintf(stderr, "returned\n");
            exit(7);
        },
        testing::ExitedWithCode(1), "^morl: \\(<prolog>, 3\\): too many macros - \\.de xx\n$");
    // Putstr only buffers this text, so finding it in the file shows that the fatal path flushed
    // it.
    EXPECT_EQ(Drain(shared), "written before");
    fclose(shared);
}

TEST(DriverDeathTest, AFailedWriteOfTheOutputIsReportedOnceAndExitsWithOne)
{
    // /dev/full opens normally and refuses writes with ENOSPC. Putstr therefore seems to succeed,
    // the failure appears at the flush on the way out, and the status 0 that was asked for turns
    // into 1.
    EXPECT_EXIT(
        {
            Morl *m = (Morl *)calloc(1, sizeof(Morl));
            Morlinit(m, "morl", stdin, fopen("/dev/full", "w"), stderr);
            Putstr(m, "lost");
            Morlexit(m, 0);
        },
        testing::ExitedWithCode(1), "^morl: can't write standard output\n$");
    // With a fatal message already under way, the failed flush adds its one report after it and
    // must not start the fatal exit over again.
    EXPECT_EXIT(
        {
            Morl *m = (Morl *)calloc(1, sizeof(Morl));
            Morlinit(m, "morl", stdin, fopen("/dev/full", "w"), stderr);
            Putstr(m, "lost");
            Diagnose(m, FATAL, PLAIN, " can't open ", "doc");
        },
        testing::ExitedWithCode(1), "^morl: can't open doc\nmorl: can't write standard output\n$");
}

TEST(DriverDeathTest, AGoodRunEndsWithItsStatus)
{
    // The pattern is empty between its anchors, so a good run may write nothing at all to standard
    // error.
    EXPECT_EXIT(
        {
            Morl *m = (Morl *)calloc(1, sizeof(Morl));
            Morlinit(m, "morl", stdin, stdout, stderr);
            Morlexit(m, 0);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(Morlinit, StartsTheRunWithItsInitialState)
{
    Fixture f;
    auto *r = &f.m->run;
    EXPECT_EQ(r->fontmode, 'b');
    EXPECT_EQ(r->pkgkind, PKG_NONE);
    EXPECT_EQ(r->defining, -1);
    EXPECT_EQ(r->errflag, 0);
    EXPECT_EQ(r->filename, nullptr);
    // The fourth font slot starts without a letter.
    const char letters[] = {'B', 'I', 'R', 0};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(r->fonts[i].letter, letters[i]);
        EXPECT_EQ(r->fonts[i].defined, 0);
    }
}

TEST(Setupshared, CompilesThePatternsAndSetsTheSharedState)
{
    Fixture f;
    EXPECT_EQ(Setupshared(f.m), 0);
    EXPECT_EQ(f.Err(), "");
    for (int i = 0; i < NPATTERNS; i++)
        EXPECT_NE(f.m->pats[i], nullptr) << Patterntext[i];
    // The table maps every byte to itself except NUL, which becomes a blank.
    EXPECT_EQ(f.m->run.trtab[0], ' ');
    for (int i = 1; i < 256; i++)
        ASSERT_EQ(f.m->run.trtab[i], i);
    // The string CH exists after start-up without any request having set it, with the percent that
    // Puttitle replaces by the page number.
    EXPECT_STREQ(Seekstr(f.m, "CH", nullptr, 0), "= % -");
    ASSERT_NE(f.m->out.Separator, nullptr);
    EXPECT_STREQ(f.m->out.Separator, " ");
    EXPECT_EQ(f.m->out.Seplen, 1);
    // Seekscale gives an index into the scale table, negative when the letter is not there, so the
    // three are checked before they are used as subscripts.
    int16_t n = Seekscale(f.m, 'n', 0, 0), u = Seekscale(f.m, 'u', 0, 0),
            v = Seekscale(f.m, 'v', 0, 0);
    ASSERT_GE(n, 0);
    ASSERT_GE(u, 0);
    ASSERT_GE(v, 0);
    // The run keeps copies of these three factors; they have to agree with the table they were
    // taken from.
    EXPECT_EQ(f.m->run.widthunit, f.m->tab.scale[n].factor);
    EXPECT_EQ(f.m->run.ufactor, f.m->tab.scale[u].factor);
    EXPECT_EQ(f.m->run.lineunit, f.m->tab.scale[v].factor);
}

// A usage error ends Morlmain before any file is looked at, so these runs need no files.
TEST(Morlmain, TheProgramNameIsTheLastComponentOfTheCommandName)
{
    struct {
        const char *command, *name;
    } cases[] = {
        {"morl", "morl"},
        {"/usr/bin/morl", "morl"},
        {"c:\\bin\\morl.exe", "morl.exe"},
        {"a\\b/c", "b/c"}, // a backslash wins over a later slash
        {"dir/", ""},
        {"", ""}, // an empty command name is the whole command name
    };
    for (auto &c : cases) {
        Fixture f;
        // The name is copied to a writable array because argv holds non-const pointers, and -fx
        // supplies the usage error.
        char command[64], opt[] = "-fx";
        snprintf(command, sizeof command, "%s", c.command);
        char *argv[] = {command, opt, nullptr};
        EXPECT_EQ(Morlmain(f.m, 2, argv), 1);
        std::string n = c.name;
        // The name appears in both lines of the report, so an empty one leaves each line starting
        // at its colon or blank.
        EXPECT_EQ(f.Err(), n + ":illegal -f option: x\n" + n +
                               " usage: -f[n|b|e] -m[macro_file] file . . .\n")
            << c.command;
    }
}

TEST(Morlmain, OnlyTheExactNamesAnAndSSetTheMacroPackageKindAndASecondMIsIgnored)
{
    struct {
        const char *first, *second;
        int16_t kind;
        const char *macrofile;
    } cases[] = {
        {"-man", nullptr, PKG_MAN, "lib/man.mac"},    {"-ms", nullptr, PKG_MS, "lib/ms.mac"},
        {"-mans", nullptr, PKG_NONE, "lib/mans.mac"}, {"-ma", nullptr, PKG_NONE, "lib/ma.mac"},
        {"-man", "-ms", PKG_MAN, "lib/man.mac"},      {"-mx", "-man", PKG_NONE, "lib/mx.mac"},
    };
    // Fixes the directory that the expected paths begin with. The setting outlives this test, so
    // later tests that care set or unset it themselves.
    setenv("MORLLIB", "lib", 1);
    for (auto &c : cases) {
        Fixture f;
        char command[] = "morl", bad[] = "-fx", first[16], second[16];
        snprintf(first, sizeof first, "%s", c.first);
        snprintf(second, sizeof second, "%s", c.second ? c.second : "");
        // The bad -f makes it a usage error, so the run stops before any file is looked at.
        char *argv[] = {command, first, c.second ? second : bad, c.second ? bad : nullptr, nullptr};
        // The count leaves out the null that ends the list: command, first and bad make 3, and a
        // second -m makes 4.
        int argc = c.second ? 4 : 3;
        EXPECT_EQ(Morlmain(f.m, argc, argv), 1) << c.first;
        EXPECT_EQ(f.m->run.pkgkind, c.kind) << c.first << " " << (c.second ? c.second : "");
        // Slots 0 and 1 hold the device file and the common file, so the macro file is the third.
        // The null check must stop the test before the string comparison reads it.
        ASSERT_NE(f.m->run.filelist[2], nullptr) << c.first;
        EXPECT_STREQ(f.m->run.filelist[2], c.macrofile) << c.first;
        // Both sides are truth values: the complaint must be there exactly when a second -m was
        // given.
        EXPECT_EQ(f.Err().find("multiple macro file declaration") != std::string::npos,
                  c.second != nullptr)
            << c.first;
    }
}

TEST(Morlmain, TheLibraryDirectoryIsMorllibWhenSetElseTheBuiltInOne)
{
    char command[] = "morl", opt[] = "-fx";
    char *argv[] = {command, opt, nullptr};
    {
        Fixture f;
        // Set but empty still counts as set, which gives paths directly under the root. An empty
        // TERM, by contrast, selects the dumb device.
        setenv("MORLLIB", "", 1);
        setenv("TERM", "", 1);
        Morlmain(f.m, 2, argv);
        EXPECT_STREQ(f.m->run.libdir, "");
        EXPECT_STREQ(f.m->run.filelist[0], "/dumb.dev");
        EXPECT_STREQ(f.m->run.filelist[1], "/common");
    }
    {
        Fixture f;
        // Only a variable that is absent brings in the built-in directory, which has to be an
        // absolute path.
        unsetenv("MORLLIB");
        Morlmain(f.m, 2, argv);
        ASSERT_NE(f.m->run.libdir, nullptr);
        EXPECT_EQ(f.m->run.libdir[0], '/') << f.m->run.libdir;
        EXPECT_STRNE(f.m->run.libdir, "c:/sys/lib/morl");
    }
}

// The fraction is cut first and the rest wraps modulo 65536: 65541.2 becomes 65541 and then 5, and
// -32769 becomes 32767. Not-a-number and the infinities give 0; a plain C++ cast of those, or of a
// value out of range, would be undefined.
TEST(To16, TruncatesTowardZeroAndKeepsTheLow16Bits)
{
    struct {
        double in;
        int16_t out;
    } cases[] = {
        {3.9, 3},          {-3.9, -3},        {0.5, 0},       {-0.5, 0},
        {32767.9, 32767},  {32768, -32768},   {65536, 0},     {65541.2, 5},
        {-32768, -32768},  {-32769, 32767},   {-65537, -1},   {1e12, 4096},
        {NAN, 0},          {INFINITY, 0},     {-INFINITY, 0}, {-32768.9, -32768},
        {-32769.5, 32767}, {32768.5, -32768},
    };
    for (auto &c : cases)
        EXPECT_EQ(To16(c.in), c.out) << c.in;
}

} // namespace
