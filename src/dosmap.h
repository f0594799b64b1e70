/*
 * The board's DOS path text mapped to a host name, once for every
 * system, over the directories pathsys.h gives.
 */
#ifndef DOSMAP_H
#define DOSMAP_H

#include <string>
#include <vector>

#include "dospath.h"
#include "pathsys.h"

struct dosplace {
	pdir *dir;		/* the directory that holds the last component (or is the place, leaf empty) */
	std::string leaf;	/* the last component as dir lists it */
	std::string shown;	/* the whole name, to show */
	std::vector<hintline> notes;	/* where DOS reads a name of the text another way: what it reads */
	std::vector<hintline> warnings;	/* host names beside it that a host user would take for that
					   name as the text spells it: not the board's */
};

/*
 * Map the board's path text to an existing file or directory.  Returns 0
 * with the place, whose dir the caller closes, or -1 when there is none;
 * hint then holds a line (without its end) that tells the operator why,
 * or is empty when "not found" says it all.
 */
int dosmap(const char *text, dosplace &at, hintline &hint);

#endif
