// The name form, the name index and the sorted insertion shared by the tables of this folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "morl/tables/tables.h"

struct Morl;

// A key: the two name bytes and a NUL, so that it prints as the one or two characters of the
// name.
inline void Makekey(const char *name, char key[3])
{
    key[0] = key[1] = key[2] = 0;
    if (!name || !name[0]) return; // an empty name has no second byte to read
    key[0] = name[0];
    if (name[1] != ' ' && name[1] != '\t') key[1] = name[1];
}

// Binary search over count names lying stride bytes apart from base, for a table without a
// name index. Returns the index of the key, or -1 with *at set to where it would be inserted.
int16_t Findname(const unsigned char *base, size_t stride, int16_t count, const char *key,
                 int16_t *at);

// The entries after those of the first byte move by step (1 for an insertion, -1 for a
// removal), and so do the starts of the later first bytes.
inline void Indexmove(Nameindex *index, unsigned char first, int step)
{
    for (unsigned b = first + 1u; b <= 256; b++)
        index->start[b] = (uint16_t)(index->start[b] + step);
}

// Makes room at index at of a sorted table of *count entries, counts the new entry, and gives
// it the key as its name and zeros elsewhere.
template <class Entry>
Entry *Insertentry(Entry *entries, int16_t *count, int16_t at, const char *key)
{
    memmove(&entries[at + 1], &entries[at], (size_t)(*count - at) * sizeof *entries);
    (*count)++;
    Entry *e = &entries[at];
    memset((void *)e, 0, sizeof *e);
    e->name[0] = (unsigned char)key[0];
    e->name[1] = (unsigned char)key[1];
    return e;
}

// The same for a table with a name index.
template <class Entry>
Entry *Insertentry(Entry *entries, int16_t *count, int16_t at, const char *key, Nameindex *index)
{
    Indexmove(index, (unsigned char)key[0], 1);
    return Insertentry(entries, count, at, key);
}

// Removes the entry at index from a table of *count entries.
template <class Entry> void Removeentry(Entry *entries, int16_t *count, int16_t index)
{
    memmove(&entries[index], &entries[index + 1], (size_t)(*count - index - 1) * sizeof *entries);
    (*count)--;
}

// The same for a table with a name index.
template <class Entry>
void Removeentry(Entry *entries, int16_t *count, int16_t at, Nameindex *index)
{
    Indexmove(index, entries[at].name[0], -1);
    Removeentry(entries, count, at);
}
