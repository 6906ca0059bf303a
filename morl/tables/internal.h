// The name form and the sorted-table search shared by the tables of this folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct Morl;

// A key: the two name bytes and a NUL, so that it prints as the one or two characters of the
// name.
void Makekey(const char *name, char key[3]);
// Unsigned byte comparison over at most two bytes, stopping after a 0 byte.
int Comparename(const char *key, const unsigned char *name);
// Binary search over count names lying stride bytes apart from base. Returns the index of
// the key, or -1 with *at set to where it would be inserted.
int16_t Findname(const unsigned char *base, size_t stride, int16_t count, const char *key,
                 int16_t *at);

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

// Removes the entry at index from a table of *count entries.
template <class Entry> void Removeentry(Entry *entries, int16_t *count, int16_t index)
{
    memmove(&entries[index], &entries[index + 1], (size_t)(*count - index - 1) * sizeof *entries);
    (*count)--;
}
