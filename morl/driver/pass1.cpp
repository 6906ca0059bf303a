// The input pass: location markers, .so inclusion, .de definitions and the macro text they collect.
#include <cstdio>
#include <cstring>

#include "morl/morl.h"
#include "shared/openinput.h"

namespace
{

// A location marker names the file that later diagnostics show.
void Marker(Morl *m, const char *line)
{
    Freestr(&m->run.filename);
    if (Field(m, 3, line, 1)) {
        m->run.filename = m->tab.fieldcopy;
        m->tab.fieldcopy = nullptr;
    }
    pass2(m, line);
}

// .so: the named file becomes the current input until it ends; the reading loop pops it.
void Sofile(Morl *m, const char *line)
{
    Run *r = &m->run;
    const char *name = Field(m, 2, line, 1);
    if (!name) {
        Diagnose(m, ERROR, LOCATED, " no file specified", nullptr);
        return;
    }
    // A file that includes itself on several lines multiplies its reading at every level, so
    // the .so lines of a run are counted, refused ones too: past the count the run ends,
    // rather than refusing line by line for ages.
    if (r->sofiles >= MAXSOFILES) Diagnose(m, FATAL, LOCATED, " too many .so files", nullptr);
    r->sofiles++;
    // The depth is known before the file is opened: a refused line costs no open.
    if (r->depth >= MAXINCLUDES) {
        Diagnose(m, ERROR, LOCATED, " nesting too deep", nullptr);
        return;
    }
    FILE *f = Openinput(name);
    if (!f) {
        Diagnose(m, ERROR, LOCATED, " can't open", nullptr);
        return;
    }
    Include *level = &r->incstack[r->depth];
    level->stream = r->instream;
    level->filename = r->filename;
    level->lineno = r->lineno;
    r->instream = f;
    r->filename = m->tab.fieldcopy;
    m->tab.fieldcopy = nullptr;
    r->depth++;
    r->lineno = 0;
}

// .de: opens (or reopens, emptied) the macro that the following lines are stored in.
void Define(Morl *m, const char *line)
{
    if (line[3] != ' ' || line[4] == '\0') {
        Diagnose(m, ERROR, LOCATED, " illegal macro definition", nullptr);
        return;
    }
    m->run.defining = Seekmacro(m, line + 4, 1);
}

// ".." closes the definition; pass2 learns where the input stands again.
void Enddefine(Morl *m)
{
    Run *r = &m->run;
    r->defining = -1;
    snprintf(r->workbuf, sizeof r->workbuf, ".^# %d %s", r->lineno,
             r->filename ? r->filename : "(null)");
    pass2(m, r->workbuf);
}

// A line of macro text: backslash pairs are halved, so that a macro can store an escape
// that is to act only when the macro plays.
void Storemacroline(Morl *m, const char *line)
{
    Run *r = &m->run;
    Tables *t = &m->tab;
    if (t->ntext >= MAXTEXTLINES) Diagnose(m, FATAL, LOCATED, " out of macro text space", nullptr);
    if (r->defining < 0 || r->defining >= t->nmacros) return;
    const char *text = line;
    if (strchr(line, '\\')) {
        size_t n = 0;
        for (const char *s = line; *s && n < sizeof r->workbuf - 1; s++) {
            r->workbuf[n++] = *s;
            if (s[0] == '\\' && s[1] == '\\') s++;
        }
        r->workbuf[n] = '\0';
        text = r->workbuf;
    }
    Macro *mac = &t->macros[r->defining];
    t->text[t->ntext] = Newstr(m, text);
    // A stored line is at most LINESIZE - 1 bytes, so where its first reference begins fits
    // in a byte.
    static_assert(LINESIZE <= 256);
    Textplay *play = &t->textplay[t->ntext];
    const char *ref = Tablematch(m, PAT_ARGREF, text) ? Fixed::Argref(text) : nullptr;
    play->removes = strstr(text, "rm") != nullptr;
    play->form = Lineform(m, text);
    play->refat = ref ? (unsigned char)(ref - text + 1) : 0;
    if (mac->first == -1) mac->first = t->ntext;
    t->ntext++;
    mac->count++;
}

} // namespace

// Whether the line begins with a dot and the two bytes a and b.
static bool Begins(const char *line, char a, char b)
{
    return line[0] == '.' && line[1] == a && line[2] == b;
}

// Whether a line that begins with a dot calls a macro: its next two bytes name it, a blank or
// tab as the second making a name of one byte.
static bool Callsmacro(const Morl *m, const char *line)
{
    unsigned char key1 = line[2] == ' ' || line[2] == '\t' ? 0 : (unsigned char)line[2];
    return line[1] && Findmacro(&m->tab, (unsigned char)line[1], key1) >= 0;
}

void pass1(Morl *m, const char *line)
{
    if (!line) {
        pass2(m, nullptr);
        return;
    }
    if (Begins(line, '^', '#')) {
        Marker(m, line);
        return;
    }
    if (Begins(line, 's', 'o')) {
        Sofile(m, line);
        return;
    }
    if (Begins(line, 'd', 'e')) {
        Define(m, line);
        return;
    }
    if (m->run.defining >= 0) {
        if (strcmp(line, "..") == 0)
            Enddefine(m);
        else
            Storemacroline(m, line);
        return;
    }
    if (line[0] == '.' && (Callsmacro(m, line) || Tablematch(m, PAT_COND, line)))
        Invoke(m, line);
    else
        pass2(m, line);
}
