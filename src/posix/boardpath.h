/* The host name of the board's path text, found by the path rules (dosmap.cpp) over the host's directories. */
#ifndef BOARDPATH_H
#define BOARDPATH_H

#include <string>

#include "dosmap.h"

/*
 * Map the board's path text to an existing file or directory: dir, a
 * descriptor of the directory it was found in, opened for its place only
 * (the caller closes it), leaf its name there as listed ("." for the
 * directory itself), and name the host name to show.  Returns 0, or -1
 * when there is none; hint then holds a line (without its end) that
 * tells the operator why, or is empty when "not found" says it all.  at
 * holds the mapper's notes and warnings on the path found.
 */
int hostpath(const char *text, int &dir, std::string &leaf, std::string &name, hintline &hint, dosplace &at);

#endif
