// Node access and the failure hook, shared by the compiler and the matcher only.
#pragma once
#include "morl/regex/regex.h"

// Hands a failure reason to the hook of Setreghook.
void Regfail(const char *reason);

// Nodes are addressed by their offset into Code; -1 stands for no node.
inline Regop Opof(const unsigned char *code, int node)
{
    return (Regop)code[node];
}

inline int Operandof(int node)
{
    return node + 3;
}

// The node after this one, or -1 at the end of a chain.
inline int Nextof(const unsigned char *code, int node)
{
    int dist = (code[node + 1] << 8) | code[node + 2];
    if (dist == 0) return -1;
    return Opof(code, node) == Regop::Loopback ? node - dist : node + dist;
}
