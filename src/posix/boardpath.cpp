/*
 * The board's path text as a POSIX name: the path rules find it, over the
 * directories of dirs.cpp, and the directory it lies in is kept open.
 */
#include "boardpath.h"

#include "dosmap.h"
#include "dirs.h"

int
hostpath(const char *text, int &dir, std::string &leaf, std::string &name, hintline &hint, dosplace &at)
{
	if (dosmap(text, at, hint) < 0)
		return -1;
	dir = ptake(at.dir);
	leaf = at.leaf.empty() ? "." : at.leaf;
	name = at.shown;
	return 0;
}
