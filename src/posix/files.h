/*
 * The POSIX host's files, shared by its files by subject: the system's
 * part of each open file, at its handle's index (handles.h), the reason
 * for the last failure, and the calls more than one subject makes.
 */
#ifndef POSIX_FILES_H
#define POSIX_FILES_H

#include <string>

#include "handles.h"

/*
 * A handle's file holds the descriptor, the directory the file was found
 * in (a descriptor too) and its name there, and the host name to show;
 * reads and writes go to the offset they are given with pread and
 * pwrite.  Every later look at the file's name, and the backup's names,
 * are relative to that directory: they reach the file the path found,
 * however deep it lies and whatever directory above it this user can't
 * enter.
 */
struct sysfile {
	int fd = -1;
	int dir = -1;		/* the directory it was found in, for its place only */
	std::string leaf;	/* its name there */
	std::string name;	/* the host name to show, as it was found */
	int writers = -1;	/* another process had it open for writing: 1, 0, -1 not known */
	std::string bak;	/* made by hcreate: the name in dir hkeep gives it */
	std::string tmp;	/* and the name in dir of its own it has, if any */
	bool kept = false;	/* hkeep gave it the name bak */
};

extern sysfile files[maxfiles];

enum { reasonsize = 256 };
extern char reason[reasonsize];

/* The reason: the system's words for error e. */
void setreason(int e);

/* The full name of name, the links of its directory (whole: and itself) resolved; name itself when that fails. */
std::string fullname(const std::string &name, bool whole);

/* Slot h taken for descriptor fd, found as leaf in directory dir, to be shown as name. */
int takefile(int h, int fd, int dir, const std::string &leaf, const std::string &name);

/* Descriptor fd's data to stable storage: 0, or -1 with errno. */
int flushfd(int fd);

/*
 * Open without following the caller into a trap (open.cpp): the
 * descriptor, or -1 with errno, or one of these.
 */
enum {
	notregular = -2,	/* the name is not a regular file */
	isconsole = -3,		/* it is the file standard output or error goes to */
	flagged = -4,		/* openwritable: its flags forbid writing it in place (reason) */
	leased = -5,		/* a lease holder did not let go in time */
};
int openregular(int dir, const std::string &leaf, int flags);

/* The reason for an openregular that failed with fd. */
void openreason(int fd, int dir, const std::string &leaf);

#endif
