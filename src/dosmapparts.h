/*
 * The DOS path mapper's parts, for its own files only: doswords.cpp
 * phrases its names to show and its lines, dosnames.cpp finds a
 * component among the names a directory lists, dosdrives.cpp finds where
 * a text starts, and dosmap.cpp walks the text from there.  Each file
 * calls only those before it here; dosmap.h is the mapper to the rest of
 * the program, and its place is known here only by name.
 */
#ifndef DOSMAPPARTS_H
#define DOSMAPPARTS_H

#include <string>
#include <vector>

#include "dospath.h"
#include "pathsys.h"

struct dosplace;	/* dosmap.h */

typedef std::vector<std::string> names;

/* A place on the way: its directory, and its name to show as a base and the names below it. */
struct spot {
	pdir *d;
	std::string base;
	names parts;
	char drive;		/* the drive whose variable's directory base is, or 0 */
};

/*
 * The text being mapped, as the board gives it and as DOS reads it, and
 * the DOS names of the directory its components start from, below the
 * root of its drive: their lengths, and whether each is known (a long
 * name counts at its longest short name).
 */
struct query {
	const char *text;
	dospath p;
	std::vector<long> from;
	bool exact;
};

/* doswords.cpp: the names shown, and the lines. */
std::string pjoin(const std::string &dir, const std::string &name);
std::string shown(const spot &s);
std::string drivevar(char letter);
void failed(const std::string &dir, const std::string &name, const pfail &f, hintline &hint);
int above(const query &q, char drive, hintline &hint);
int linked(const char *text, const std::string &via, const spot &cwd, hintline &hint);
hintline named(const std::string &spelled, const std::string &part);
void ambiguous(const std::string &dir, const hintline &name, names &found, hintline &hint);
void badvalue(char letter, const std::string &base, const pfail &f, hintline &hint);
void notmapped(char letter, bool blank, hintline &hint);
void nocwd(char drive, const pfail &f, hintline &hint);
void notfirst(const std::string &dir, const hintline &shownas, const std::string &part, const std::string &name,
    hintline &hint);
void notknown(const std::string &dir, const hintline &shownas, const std::string &name, hintline &hint);
void absent(const spot &s, const std::string &spelled, const std::string &part, const names &like, hintline &hint);
void readother(const spot &s, const std::string &spelled, const std::string &part, const std::string &name,
    const names &like, dosplace &at);
int toolong(const query &q, long length, hintline &hint);

/* dosnames.cpp: the DOS names of the directories a text starts from, and each component found. */
void dosnames(const spot &s, int depth, query &q);
int lookup(spot &s, const std::string &part, const std::string &spelled, bool last, dosplace &at, hintline &hint);

/* dosdrives.cpp: a place let go, and where a text starts. */
void drop(spot &s);
int start(query &q, spot &s, hintline &hint);

#endif
