// Unit tests of the overstrike filter: the program name rule and a run on captured streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/unit/filterrun.h"
#include "unstrike/unstrike.h"

TEST(UnstrikeProgname, TakesTheLastComponentSlashFirst)
{
    static const struct {
        const char *command, *name;
    } table[] = {
        {"unstrike", "unstrike"},          {"/usr/bin/unstrike", "unstrike"},
        {"c:\\bin\\unstrike", "unstrike"}, {"a\\b/unstrike", "unstrike"},
        {"a/b\\unstrike", "b\\unstrike"},  {"dir/", ""},
    };
    for (auto &t : table)
        EXPECT_STREQ(Progname(t.command), t.name) << t.command;
}

// Runs the filter on input with the given arguments; returns the exit status.
static int Filter(const char *input, int argc, const char *const *argv, char **out, char **err)
{
    size_t outlen, errlen;
    FILE *in = fmemopen((void *)input, strlen(input), "r");
    FILE *o = open_memstream(out, &outlen);
    FILE *e = open_memstream(err, &errlen);
    Unstrike *u = (Unstrike *)calloc(1, sizeof(Unstrike));
    Unstrikeinit(u, argv[0], in, o, e);
    int status = Unstrikerun(u, argc, (char *const *)argv);
    fclose(in);
    fclose(o);
    fclose(e);
    free(u);
    return status;
}

TEST(UnstrikeRun, ReadsTheStreamItIsGivenAndWritesToItsOwnOutput)
{
    const char *argv[] = {"bin/unstrike", nullptr};
    char *out, *err;
    EXPECT_EQ(Filter("_\bab\bb\n", 1, argv, &out, &err), 0);
    EXPECT_STREQ(out, "ab\n-\n");
    EXPECT_STREQ(err, "");
    free(out);
    free(err);
}

TEST(UnstrikeRun, ReportsOverflowWithTheProgramName)
{
    static char line[2050];
    memset(line, 'a', 2049);
    const char *argv[] = {"bin/unstrike", nullptr};
    char *out, *err;
    EXPECT_EQ(Filter(line, 1, argv, &out, &err), 1);
    EXPECT_EQ(strlen(out), 2049u);
    EXPECT_STREQ(err, "unstrike: underline for line 0 > 2048 characters\n");
    free(out);
    free(err);
}

// Runs the filter on a stream that may hold zero bytes; returns "out|err|status".
static std::string Filterbytes(const std::string &input, const char *mode)
{
    Filterstreams s(input);
    Unstrike *u = (Unstrike *)calloc(1, sizeof(Unstrike));
    Unstrikeinit(u, "unstrike", s.in, s.out, s.err);
    const char *argv[] = {"unstrike", mode, nullptr};
    int status = Unstrikerun(u, mode != nullptr ? 2 : 1, (char *const *)argv);
    free(u);
    return s.Result(status);
}

// The filter reads its input a block at a time: an overstrike cut by the end of a block reads
// as one that is not, at every place of the cut.
TEST(UnstrikeRun, AnOverstrikeAcrossTwoBlocksReadsAsInOne)
{
    using namespace std::string_literals;
    static const std::string patterns[] = {
        "_\bx\n"s, "x\bx\bx\n"s, "ab\b_\n"s, "_\b_\b_\by"s, "a\0\bb\n"s, "_\b\n_\bz"s, "\b\bq\n"s,
    };
    static const char *const modes[] = {nullptr, "-", "-U"};
    for (const std::string &pattern : patterns) {
        for (size_t cut = 0; cut <= pattern.size(); cut++) {
            // Lines of a's up to the cut, 64 bytes apart, the last one ended right there.
            std::string filler(BLOCKSIZE - cut, 'a');
            for (size_t i = 63; i < filler.size(); i += 64)
                filler[i] = '\n';
            filler.back() = '\n';
            for (const char *mode : modes) {
                std::string whole = Filterbytes(filler + pattern, mode);
                std::string apart = Filterbytes(filler, mode);
                std::string alone = Filterbytes(pattern, mode);
                // The outputs join; the messages and the status are the pattern's own.
                std::string joined = apart.substr(0, apart.find('|')) + alone;
                EXPECT_EQ(whole, joined) << "cut " << cut << " mode " << (mode ? mode : "");
            }
        }
    }
}

// Runs the filter with the given kernel; returns "out|err|status".
static std::string Filterkernel(const std::string &input, const char *mode, int kernel)
{
    Filterstreams s(input);
    Unstrike *u = (Unstrike *)calloc(1, sizeof(Unstrike));
    Unstrikeinit(u, "unstrike", s.in, s.out, s.err);
    u->kernel = kernel;
    const char *argv[] = {"unstrike", mode, nullptr};
    int status = Unstrikerun(u, mode != nullptr ? 2 : 1, (char *const *)argv);
    free(u);
    return s.Result(status);
}

// A random stream of n bytes drawn from alphabet, in which every byte is as likely.
static std::string Randomstream(std::mt19937 &random, size_t n, const std::string &alphabet)
{
    std::string s(n, '\0');
    for (char &c : s)
        c = alphabet[random() % alphabet.size()];
    return s;
}

// The chunk kernels decide many bytes at once and hand the rest to the byte runs: on streams
// dense in backspaces, underscores, line ends and zero bytes, with lines short and long (up to
// past the underline row) and blocks cut anywhere, each writes what the byte runs write.
TEST(UnstrikeKernels, EveryKernelWritesWhatTheByteRunsWrite)
{
    using namespace std::string_literals;
    static const std::string alphabets[] = {
        "ab__\b\b\b\n \0"s,                        // dense: short lines, every pair and cut
        "ab_\b\b"s + std::string(20, 'x') + "\n"s, // long runs, now and then a mark
        "ab_\b\b\0 "s,                             // no line end: the row fills up
    };
    static const char *const modes[] = {nullptr, "-", "-U"};
    std::mt19937 random(13);
    for (int round = 0; round < 8; round++) {
        for (const std::string &alphabet : alphabets) {
            std::string input = Randomstream(random, 1000 + random() % 150000, alphabet);
            if (round % 2 == 1) input += "_\b"; // a pair left open at the very end
            for (const char *mode : modes) {
                std::string expect = Filterkernel(input, mode, RUNKERNEL);
                for (int kernel : {PORTABLEKERNEL, SSE2KERNEL, SHUFFLEKERNEL, AVX2KERNEL}) {
                    if (!Kernelworks(kernel)) continue;
                    EXPECT_EQ(Filterkernel(input, mode, kernel), expect)
                        << "kernel " << kernel << " mode " << (mode ? mode : "") << " round "
                        << round << " alphabet " << (&alphabet - alphabets);
                }
            }
        }
    }
}
