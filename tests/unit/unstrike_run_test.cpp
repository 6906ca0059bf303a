// Unit tests of the overstrike filter: the program name rule and a run on captured streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
