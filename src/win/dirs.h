/*
 * Names on Windows: the directories the path mapper stands on, and a
 * name as the operator knows it.
 */
#ifndef WIN_DIRS_H
#define WIN_DIRS_H

#include <string>
#include <vector>

#include "pathsys.h"

/* The \\?\ name of leaf in directory d, or of d itself where leaf is empty. */
std::wstring pfullname(pdir *d, const std::string &leaf);

/*
 * The final name of f, the open file or directory of the full name
 * opened, every link resolved; false when the system can't give it or
 * can't be trusted with it: Wine drops the closing dots of a name there
 * (DATA.\USER.LST becomes DATA\USER.LST, another folder's file or none),
 * so a name with such dots is shown as it was opened.
 */
bool finalname(void *f, const std::wstring &opened, std::wstring &name);

/* A \\?\ name as the operator knows it: C:\BBS\DATA, \\server\share\BBS. */
std::wstring shown(const std::wstring &name);

#endif
