// Unit tests of the overstrike filter: the program name rule and a run on captured streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
