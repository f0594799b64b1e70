/*
 * The board's path text read as DOS reads a path, before any host looks
 * at it.  Both hosts map the result onto their own file names.
 */
#ifndef DOSPATH_H
#define DOSPATH_H

#include <string>
#include <vector>

struct dospath {
	char drive;		/* 'A' to 'Z' for a text that begins with a drive, else 0 */
	bool rooted;		/* no drive, and the text begins with a separator */
	bool oncwd;		/* a drive and no separator after it (C:DATA): from that
				   drive's current directory */
	int up;			/* leading ".." that nothing in the text could undo */
	std::vector<std::string> parts;	/* the components that follow them */
};

/*
 * Clean text up as a DOS path: '\' and '/' both separate, empty
 * components and "." are dropped, ".." takes away the component before
 * it, and a component's closing dots are dropped (DATA. is DATA, a name
 * with an empty extension).  C:\BBS is from the drive's root, C:BBS from the drive's
 * current directory.
 */
void dosparse(const char *text, dospath &p);

/*
 * A line a host adds to "not found", in parts, each shown its own way:
 * text from the board (the DOS character set, code page 437), names the
 * host gave (the host's own), and the program's and the system's words.
 */
enum { boardtext, hostname, ownwords };

struct hintpart {
	int kind;
	std::string text;
};

typedef std::vector<hintpart> hintline;

/* The words for a path text whose ".." goes above its drive's root (drive 0: the current one). */
std::string abovewords(char drive);

#endif
