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
 * Short names.  A DOS program names a long host name only by the short
 * name DOS, Windows or its emulator gives it, STEM~N.EXT.  shortpart
 * tells whether a component of the board's text has that form, with its
 * stem, number and extension, upper-cased.  dosboxshort gives the stem
 * and extension DOSBox shortens a long host name to, as it has been seen
 * to (0.74: "user data" USERDA~1, "data.files" DATA~1.FIL, "a b.c d"
 * AB~1.CD, "user.list.file" USER~1.FIL): spaces dropped, the stem the
 * first six characters before the first dot, the extension the first
 * three after the last.  It is false for a name that is no long name (it
 * fits 8.3 as it is), or holds a character or a shape DOSBox has not
 * been seen to shorten so: anything but ASCII letters, digits, spaces
 * and !#%&'()-@^_{}, a dot at its start or two together, or more than
 * one dot with a space, a short stem or no more than three characters
 * after the first dot (DOSBox shows a.b.c as A.B C, abcdefgh.i.j as
 * ABCDEFGH.I J).  The number DOSBox gives depends on the other names in
 * the directory, in an order of its own.
 *
 * dosboxmaybe tells whether a name that dosboxshort can't shorten, but
 * DOSBox still may, could have stem: the name with spaces and dots
 * dropped and ASCII letters upper-cased begins with stem, where from a
 * character DOSBox has not been seen to keep on anything matches (its
 * extension unknown).  It is false for a name dosboxshort shortens, and
 * for one that fits 8.3 as it is in characters DOS allows (USERDA~2).
 */
bool shortpart(const std::string &part, std::string &stem, int &n, std::string &ext);
bool dosboxshort(const std::string &name, std::string &stem, std::string &ext);
bool dosboxmaybe(const std::string &name, const std::string &stem);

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
