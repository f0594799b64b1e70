#ifndef HOSTPATH_H
#define HOSTPATH_H

#include <string>

#include "dospath.h"

/*
 * Map the board's path text to the host name of an existing file or
 * directory.  Returns 0 with the name, or -1 when there is none; hint
 * then holds a line (without its end) that tells the operator why, or is
 * empty when "not found" says it all.
 */
int hostpath(const char *text, std::string &name, hintline &hint);

#endif
