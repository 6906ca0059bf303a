// Fuzz target: the pattern compiler and matcher. The input is a pattern, a zero byte and a
// subject; the subject is also matched by every pattern of the shipped table.
#include <cstdlib>
#include <cstring>

#include "fuzz/harness.h"
#include "morl/morl.h"

namespace
{

// Every bound a match reports lies inside the subject, and a group that has a start has an
// end.
void Checkmatch(const Patprog *p, const char *subject)
{
    const char *end = subject + strlen(subject);
    auto inside = [&](const char *at) { return at == nullptr || (at >= subject && at <= end); };
    if (p->Matchstart[0] == nullptr || p->Matchend[0] == nullptr) abort();
    if (p->Matchstart[0] > p->Matchend[0]) abort();
    for (int n = 0; n < NGROUPS; n++) {
        if (!inside(p->Matchstart[n]) || !inside(p->Matchend[n])) abort();
        if ((p->Matchstart[n] == nullptr) != (p->Matchend[n] == nullptr)) abort();
    }
}

void Match(Patprog *p, const char *subject)
{
    if (Patmatch(p, subject)) Checkmatch(p, subject);
}

// The shipped table, compiled once: it is the same for every input.
Patprog *Shipped[NPATTERNS];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (Shipped[0] == nullptr)
        for (int i = 0; i < NPATTERNS; i++)
            if ((Shipped[i] = regcomp(Patterntext[i])) == nullptr) abort();
    std::vector<std::string> parts = Splitparts(data, size, '\0', 2);
    const char *subject = parts[1].c_str();
    Patprog *p = regcomp(parts[0].c_str());
    if (p != nullptr) {
        Match(p, subject);
        free(p);
    }
    for (Patprog *q : Shipped)
        Match(q, subject);
    return 0;
}
