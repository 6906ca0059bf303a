// The end of a run for a caller that makes many: what the run holds is given back.
#include <cstdlib>
#include <initializer_list>

#include "morl/morl.h"

// The program itself ends without this: everything it holds lives until the exit. A caller
// that makes run after run in one process (the fuzz harness) releases each one here, so that
// any memory still held afterwards is a leak of the run itself.
void Morlrelease(Morl *m)
{
    Run *r = &m->run;
    // Before the file list is complete every entry is a built library name; after it, the
    // first libcount are, and the rest are the caller's arguments.
    int built = r->libcount > 0 ? r->libcount : r->nfiles;
    for (int i = 0; i < built && i < MAXFILES; i++) {
        free(r->filelist[i]);
        r->filelist[i] = nullptr;
    }
    // A fatal message can end the run with its inputs open.
    if (r->instream && r->instream != r->in) fclose(r->instream);
    r->instream = nullptr;
    for (Include &level : r->incstack) {
        if (level.stream && level.stream != r->in) fclose(level.stream);
        level.stream = nullptr;
        Freestr(&level.filename);
    }
    Freestr(&r->filename);
    free(r->outblock.bytes);
    r->outblock = Outblock{};
    for (Inblock &b : r->blocks) {
        free(b.bytes);
        b = Inblock{};
    }

    Tables *t = &m->tab;
    for (char *&line : t->text)
        Freestr(&line);
    for (int i = 0; i < t->nstrings; i++)
        Freestr(&t->strings[i].value);
    for (int i = 0; i < t->nchars; i++)
        Freestr(&t->chars[i].text);
    for (int i = 0; i < t->nhyphs; i++)
        Freestr(&t->hyphs[i].text);
    Freestr(&t->fieldcopy);

    Output *o = &m->out;
    for (char **title : {&o->LH, &o->CH, &o->RH, &o->LF, &o->CF, &o->RF})
        Freestr(title);
    Freestr(&o->Separator);
    Freestr(&o->Hyphen);

    for (Patprog *&p : m->pats) {
        free(p);
        p = nullptr;
    }
}
