/*
 * The board's path text as a Windows name: the path rules find it, over
 * the directories of dirs.cpp.
 */
#include "boardpath.h"

#include "dosmap.h"
#include "dirs.h"

int
winpath(const char *text, std::wstring &name, hintline &hint, dosplace &at)
{
	if (dosmap(text, at, hint) < 0)
		return -1;
	name = pfullname(at.dir, at.leaf);
	pclose(at.dir);
	return 0;
}
