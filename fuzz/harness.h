// What every fuzz target shares: the working folder, the guards around a run and its streams.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The shipped library directory, built in by the fuzz build.
#ifndef MORL_FUZZ_LIBDIR
#error "the fuzz build defines MORL_FUZZ_LIBDIR, the shipped library directory"
#endif

// Makes a fresh working folder (every target does so at start-up) under TMPDIR (else /dev/shm, else
// /tmp), goes into it and removes it when the fuzzer ends. Every file a run may open lies in it or
// in the shipped library: a file name that leads elsewhere (absolute, or with a ".." component)
// does not open, so that a document cannot make a run read /dev/zero or a file of the machine.
void Enterworkdir();

// Writes data as the file path of the working folder (its folders made first).
void Putfile(const std::string &path, const char *data, size_t size);
void Putfile(const std::string &path, const std::string &data);

// A stream that takes everything written to it and keeps none of it, or keeps it in *kept.
// With failafter >= 0, every write after that many bytes fails, as a full disk or a closed
// pipe does.
FILE *Sinkstream(long failafter, std::string *kept = nullptr);

// A stream that reads the bytes given (copied: the caller's buffer may go).
FILE *Sourcestream(const char *data, size_t size);

// A stream with a descriptor whose reads (read(2), as the filters read a block at a time)
// the harness answers from a copy of data, at most piece bytes each, as a pipe between two
// programs delivers what was written in pieces. One such stream is open at a time; end it
// with Endpieces.
FILE *Piecestream(const char *data, size_t size, size_t piece);
void Endpieces(FILE *f);

// The piece size that a number chooses: sizes around the edges that matter to a reader.
size_t Piecesize(unsigned n);

// Splits data at its first limit - 1 separator bytes into at most limit parts; the last part
// keeps any further separators.
std::vector<std::string> Splitparts(const uint8_t *data, size_t size, char separator, size_t limit);

// A filter's entry function with its run record and arguments, as a body for Guardedrun.
template <class Record> struct Filtercall {
    int (*entry)(Record *, int, char *const[]);
    Record *record;
    std::vector<char *> &argv; // null-terminated
};

template <class Record> int Filterbody(void *arg)
{
    Filtercall<Record> *c = (Filtercall<Record> *)arg;
    return c->entry(c->record, (int)c->argv.size() - 1, c->argv.data());
}

// What a filter's run gave.
struct Filterrun {
    int status;
    std::string out, err;
};

// Aborts, so that the fuzzer keeps the input, when the filter gave other output, messages or
// status for its input read in pieces than for the input read whole.
void Samerun(const Filterrun &whole, const Filterrun &pieces);

// Calls body, which runs a program's entry function and its exit path; a call of exit()
// inside it returns here instead of ending the fuzzer. Returns the exit status.
int Guardedrun(int (*body)(void *), void *arg);

// A filter as the fuzz targets run it: its name and the functions that set up, run and (where
// it holds anything) release its run record.
template <class Record> struct Filter {
    const char *name;
    void (*init)(Record *, const char *, FILE *, FILE *, FILE *);
    int (*entry)(Record *, int, char *const[]);
    void (*release)(Record *); // null when the run holds nothing
};

// One run of a filter on standard input in, with a fresh run record; standard output fails
// after failafter bytes unless that is negative.
template <class Record>
Filterrun Runfilter(const Filter<Record> &f, std::vector<char *> &argv, FILE *in, long failafter)
{
    Filterrun r;
    FILE *out = Sinkstream(failafter, &r.out), *err = Sinkstream(-1, &r.err);
    Record *record = (Record *)calloc(1, sizeof(Record));
    f.init(record, f.name, in, out, err);
    Filtercall<Record> c = {f.entry, record, argv};
    r.status = Guardedrun(Filterbody<Record>, &c);
    if (f.release) f.release(record);
    free(record);
    fclose(out);
    fclose(err);
    return r;
}
