// How long the pattern table takes over document lines: every pattern against every line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "morl/driver/driver.h"
#include "morl/regex/regex.h"

namespace
{

// A mix as the passes see it: running text, requests, conditionals, macro lines with
// argument references, titles, blank lines and the odd long line.
const char *const lines[] = {
    "The formatter reads documents marked up with requests and escapes.",
    "It fills and adjusts the text into lines, centres lines on request,",
    "and paginates with three-part headers and footers.",
    "Bold and italic text is marked in one of three ways.",
    "A well-known limit: lines  longer than the buffer arrive in pieces.",
    "See \\fBmorl\\fR(1) and the \\fIglyphmap\\fR filter.",
    "Is that the end?",
    "(This sentence ends in a parenthesis.)",
    "Tabs\tseparate\tcolumns here.",
    "",
    "   ",
    ".sp",
    ".ll 6.5i",
    ".in +0.5i",
    ".ti -3",
    ".nr PD 1v",
    ".br",
    ".ft B",
    ".ce 2",
    ".tr ~ ",
    ".if n .sp",
    ".ie t .ti 5",
    ".el .br",
    ".if !\\n(.$>2 .tm too few arguments",
    ".if '\\$1'B' .ft B",
    ".ie !'\\$2'' \\$2",
    ".if \\n(.$=0 .tm none",
    ".de PP",
    ".sp \\$1",
    ".ti \\$2",
    "\\$1 \\$2 \\$3",
    "..",
    "ll 6.5i",
    "sp 1",
    "LH",
    "CF",
    ".it 1,fP",
    "1,tP",
    "He said \"yes.\"",
    "word.)",
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
    "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation "
    "ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in "
    "reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur",
};
// The count follows the array, so a line added above enters both the loop and the per-line figures
// with no other edit.
const int nlines = sizeof lines / sizeof lines[0];

// Fills progs, which must have room for NPATTERNS entries, in table order. A pattern that fails to
// compile ends the process with status 1, so no timing is reported for a partial table.
void Compiletable(Patprog **progs)
{
    for (int i = 0; i < NPATTERNS; i++) {
        progs[i] = regcomp(Patterntext[i]);
        if (!progs[i]) {
            fprintf(stderr, "pattern %d does not compile\n", i);
            exit(1);
        }
    }
}

void BM_TableOverDocumentLines(benchmark::State &state)
{
    Patprog *progs[NPATTERNS];
    // Compiling comes before the loop over state, so its cost stays out of the measured time.
    Compiletable(progs);
    int hits = 0;
    for (auto _ : state) {
        for (int l = 0; l < nlines; l++)
            for (int i = 0; i < NPATTERNS; i++)
                hits += Patmatch(progs[i], lines[l]);
        // Makes the sum count as used; otherwise the compiler could drop matching whose result
        // nobody reads.
        benchmark::DoNotOptimize(hits);
    }
    // An item is one line tried against the whole table, not one pattern match.
    state.SetItemsProcessed(state.iterations() * nlines);
    // kIsRate divides the value by the measured seconds and kInvert takes the reciprocal, which
    // leaves nanoseconds per line. For 1,000,000 lines in 2 s: 0.001 / 2 = 0.0005, inverted 2000
    // ns.
    state.counters["ns_per_line"] =
        benchmark::Counter((double)state.iterations() * nlines * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TableOverDocumentLines);

// The longest line morl hands on, with blanks only: the patterns with no hint try every
// position of it.
void BM_TableOverLongestLine(benchmark::State &state)
{
    Patprog *progs[NPATTERNS];
    Compiletable(progs);
    std::string line;
    // Each pass adds 5 bytes, so the loop stops after 101 words at exactly 505 bytes, the last one
    // a blank.
    while (line.size() < 505)
        line += "word ";
    int hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < NPATTERNS; i++)
            hits += Patmatch(progs[i], line.c_str());
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations());
    // One iteration handles a single line, so the factor nlines drops out; the rate and inversion
    // work as in the benchmark above.
    state.counters["ns_per_line"] =
        benchmark::Counter((double)state.iterations() * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TableOverLongestLine);

} // namespace

// Supplies main, which runs the benchmarks registered above.
BENCHMARK_MAIN();
