// Opening an input file, a directory refused.
#include "shared/openinput.h"

#include <sys/stat.h>

FILE *Openinput(const char *path)
{
    FILE *f = fopen(path, "r");
    struct stat st;
    if (f != nullptr && (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
        fclose(f);
        return nullptr;
    }
    return f;
}
