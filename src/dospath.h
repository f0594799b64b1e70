/*
 * The board's path text read as DOS reads a path, before any host looks
 * at it.  Both hosts map the result onto their own file names.
 */
#ifndef DOSPATH_H
#define DOSPATH_H

#include <string>
#include <vector>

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

/*
 * What DOS makes of the board's path text, as DOSBox 0.74 was seen to
 * read it through INT 21h before it looks at any name: ASCII letters
 * upper-cased, spaces dropped, each name cut to eight characters and its
 * extension to three (DATAFILES is DATAFILE, DATA.FILES is DATA.FIL,
 * USER DATA is USERDATA, .DATA is .DAT), a closing dot dropped (DATA. is
 * DATA).  Where DOS finds no such path whatever the host holds, refused
 * says why.
 */
enum { doslongest = 79 };	/* the most characters DOS takes after a path's drive, and in
				   the path from its drive's root that it makes of it */

struct dospath {
	char drive;		/* 'A' to 'Z' for a text that begins with a drive, else 0 */
	bool rooted;		/* no drive, and the text begins with a separator */
	bool oncwd;		/* a drive and no separator after it (C:DATA): from that
				   drive's current directory */
	int up;			/* leading ".." that nothing in the text could undo */
	std::vector<std::string> parts;	/* DOS's reading of the components that follow them */
	std::vector<std::string> spelled;	/* each of those as the text spells it */
	std::vector<std::string> walk;	/* every component DOS reads, ".." included, in order */
	hintline refused;	/* why DOS finds no path of this text, or empty */
};

/*
 * Read text as DOS reads a path: '\' and '/' both separate, empty
 * components and "." are dropped, ".." takes away the component before
 * it, and each name is read as above.  C:\BBS is from the drive's root,
 * C:BBS from the drive's current directory.  DOS finds nothing for a
 * text that begins with a space, holds a character it takes in no name
 * (a control character, "\"", ",", ":", ";", "<", "=", ">", "[", "]",
 * "|"), has more than doslongest characters after its drive, or a name
 * with two dots (X.Y.Z, DATA..).  Where DOSBox finds what DOS may not,
 * the text is refused too: a wildcard ("*", "?"), which DOSBox takes as
 * part of a host name, and a name of three or more dots, which DOSBox
 * reads as two or more directories up.  Bytes from 0x80 up are left as
 * they are.
 */
void dosparse(const char *text, dospath &p);

/*
 * Whether part, as a text spells it, is what DOS reads it as (read): the
 * same once ASCII letters are upper-cased and a closing dot dropped.
 */
bool dosreadsso(const std::string &part, const std::string &read);

/*
 * The longest path from a drive's root that DOS makes on walk, a text's
 * components as dosparse reads them, from the directory whose names
 * below that root are from (each its length, as DOS would name it):
 * names joined by one separator each, the root's own not counted.  DOS
 * finds no path for which that is more than doslongest.
 */
long doslength(std::vector<long> from, const std::vector<std::string> &walk);

/*
 * How long DOS would name a directory the host lists as name, at most:
 * a name that fits 8.3 in characters DOS allows is as long as it is;
 * any other is a long name, whose short name (STEM~N.EXT) is taken at
 * its longest, 12.  exact is cleared for such a name.
 */
long dosnamelength(const std::string &name, bool &exact);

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
 * The line for a path text whose ".." goes above its drive's root (drive
 * 0: the current one).  DOSBox stays at the root there, and reaches the
 * rest of the path from it; DOS itself may not.
 */
hintline abovewords(const std::string &text, char drive, const dospath &p);

#endif
