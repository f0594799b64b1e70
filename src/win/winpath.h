/*
 * Names on Windows: the directories the path mapper stands on, a name
 * as the operator knows it, and the board's code page 437 text to and
 * from the system's UTF-16.
 */
#ifndef WINPATH_H
#define WINPATH_H

#include <string>
#include <vector>

#include "pathsys.h"

/* The \\?\ name of leaf in directory d, or of d itself where leaf is empty. */
std::wstring pfullname(pdir *d, const std::string &leaf);

/* Code page 437 text as UTF-16: each byte its glyph. */
std::wstring fromdos(const char *text, size_t n);

/* UTF-16 as code page 437 text: each character that has a glyph there as its byte, else '?'. */
std::string todos(const std::wstring &w);

std::string toutf8(const std::wstring &w);
std::wstring fromutf8(const char *text, size_t n);

/* The system's words for error e, in UTF-8, without line end or closing full stop. */
std::string syswords(unsigned long e);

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
