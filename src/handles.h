/*
 * A host's open files by handle, kept alike by every host: a handle is
 * an index into a table of maxfiles.  What a file is to the system (a
 * descriptor, a Windows handle, the names its backup has) each host
 * keeps at the same index in a table of its own, and it answers the two
 * calls below that need its system.
 */
#ifndef HANDLES_H
#define HANDLES_H

#include <cstdint>
#include <string>

enum { maxfiles = 8 };

struct handle {
	bool open;		/* false: the slot is free */
	std::string text;	/* the board's path text it was opened by; empty for a backup */
	std::string full;	/* its full name, links resolved, in the host's characters */
	bool readonly;		/* opened for reading only */
};

extern handle handles[maxfiles];

/* Whether h names no open file: then the reason says so. */
bool badhandle(int h);

/* A free slot, or -1 with the reason. */
int freeslot(void);

/* Slot h taken for a file whose full name is full: no path text yet, for reading and writing. */
void takeslot(int h, const std::string &full);

/*
 * Whether n bytes at off of the file of h are not a span a read or a
 * write can be asked for: then the reason says why.
 */
bool badspan(int h, long n, int64_t off);

/* What the host's reason says when a handle is wrong, the table full, or an offset before the file. */
enum { nohandle, nomore, badoffset };

/* The host's answers: the reason for why (nohandle...); slot h's file closed, 0 or -1 with the reason. */
void sysreason(int why);
int sysclose(int h);

#endif
