/* The host name of the board's path text, found by the path rules (dosmap.cpp) over Windows' directories. */
#ifndef BOARDPATH_H
#define BOARDPATH_H

#include <string>

#include "dosmap.h"

/*
 * Map the board's path text to the \\?\ name of an existing file or
 * directory.  Returns 0 with the name, or -1 when there is none; hint
 * then holds a line (without its end) that tells the operator why, or is
 * empty when "not found" says it all.  at holds the mapper's notes and
 * warnings on the path found.
 */
int winpath(const char *text, std::wstring &name, hintline &hint, dosplace &at);

#endif
