// Unit test of the overstrike filter on an input that fails while it is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "unstrike/unstrike.h"

// A directory opened as a stream fails on the first read, as a broken device would.
TEST(UnstrikeRun, AnInputThatFailsToReadIsReportedWithStatusOne)
{
    FILE *in = fopen(".", "r");
    ASSERT_NE(in, nullptr);
    char *out, *err;
    size_t outlen, errlen;
    FILE *o = open_memstream(&out, &outlen);
    FILE *e = open_memstream(&err, &errlen);
    Unstrike *u = (Unstrike *)calloc(1, sizeof(Unstrike));
    Unstrikeinit(u, "bin/unstrike", in, o, e);
    char command[] = "bin/unstrike";
    char *argv[] = {command, nullptr};
    EXPECT_EQ(Unstrikerun(u, 1, argv), 1);
    fclose(in);
    fclose(o);
    fclose(e);
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(err, "unstrike: can't read standard input\n");
    free(out);
    free(err);
    free(u);
}
