/* What the POSIX host adds to the directories of pathsys.h, for boardpath.cpp. */
#ifndef POSIX_DIRS_H
#define POSIX_DIRS_H

#include "pathsys.h"

/* The descriptor of directory d, which the caller now holds and closes; d is gone. */
int ptake(pdir *d);

#endif
