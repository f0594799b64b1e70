/*
 * The handles to keep (--keep FILE): one a line, each the run passes
 * over whole, record and entry, as -u passes over a handle with a
 * lower-case letter.
 *
 * A line ends in LF or CR LF; an empty line is none, and a UTF-8
 * byte-order mark before the first is dropped.  A line names the handle
 * whose bytes it holds, space for space: a trailing space is part of
 * it.  Where the line is UTF-8 that holds a character outside ASCII and
 * each character is the glyph of a byte of code page 437, as a preview
 * shows a handle on a UTF-8 terminal, it is read as those glyphs: it
 * names the handle of those bytes, never the one of its own bytes.  A
 * '?' is a question mark, the byte 0x3F: it stands for no other byte, as
 * it does where a preview on a terminal that is not UTF-8 shows one.
 */
#ifndef KEEP_H
#define KEEP_H

#include <map>
#include <string>
#include <vector>

#include "records.h"

enum {
	keepmax = 1 << 20,		/* the most bytes a file of handles may hold */
	keeplong = namesize,		/* the longest handle, a name field with no NUL */
};

struct keepline {
	long line;		/* its number in the file, from 1 */
	std::string name;	/* the bytes of the handle it names */
	bool glyphs;		/* read as the glyphs of those bytes */
	std::string bytes;	/* the line's own bytes, which may be another handle's */
};

struct keeplist {
	std::vector<keepline> lines;
	std::map<std::string, long> first;	/* each name: the first of lines that names it */
	std::map<std::string, long> asbytes;	/* each line read as glyphs, by its own bytes: the first */
};

/*
 * The lines of n bytes of text: 0, or -1 with why, for a file that is
 * not text (a NUL byte, or UTF-16: its byte-order mark), a line longer
 * than a handle, or a CR that ends no line (a file of CR line ends would
 * be one line).
 */
int keepparse(const char *text, long n, keeplist &k, std::string &why);

/* The file of host name path, read whole, as keepparse: 0, or -1 with why. */
int keepread(const char *path, keeplist &k, std::string &why);

/* The first of k's lines that names the handle in a name field of namesize bytes, or -1. */
long keeping(const keeplist &k, const char *field);

#endif
