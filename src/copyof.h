/*
 * Whether a file can be a copy of a user file made before the run that
 * converted it: a .bak found where a backup is to be made, and the copy
 * that names are put back from.
 */
#ifndef COPYOF_H
#define COPYOF_H

#include <cstdint>

#include "records.h"

enum { copylist, copyindex };	/* the user file a copy is of: USER.LST or USER.IDX */

enum {
	judgedrecs = 64,	/* USER.LST records read at a time */
	usernumbers = 65536,	/* user numbers an entry can hold */
};

/* What copyof reads into: a block of each file, and each user number's first entry in each, or -1. */
struct copywork {
	unsigned char own[judgedrecs * userrecsize];
	unsigned char copy[judgedrecs * userrecsize];
	int64_t filefirst[usernumbers];
	int64_t copyfirst[usernumbers];
};

/*
 * What copyof finds.  copymaybe: it can be.  Else why it can't:
 * copyitself, it is one of the user files under another name (user: 0
 * the file it would copy, 1 the other); copylonger, it is longer than
 * the file, which the board only lengthens; copyempty, it holds no
 * user's record (a whole record past record 0, the board's own) or no
 * whole entry, and the file does; copyrecased, the file holds a handle
 * that differs from the copy's in the case of its letters only, but is
 * neither the copy's nor what the case rule makes of it (user: record
 * user, or the first entry with that user number); copyforeign, fewer
 * than half of the handles both hold at one place are the file's, as
 * they were or converted (a user renamed since is one of the others).
 */
enum { copymaybe, copyitself, copylonger, copyempty, copyrecased, copyforeign };

struct copyverdict {
	int is;
	long user;	/* copyitself, copyrecased: which file, whose handle */
	long handles;	/* handles both hold at one place */
	long matched;	/* of them, the file's as they were or converted */
	long left;	/* USER.LST: active users whose handle is the copy's still, and
			   which the case rule changes: a run has work left there */
	long leftupper;	/* of them, those with no lower-case letter, which -u takes too */
	int unread;	/* copyof failed: the handle whose read failed, h or copy; -1 where
			   whether copy is a user file could not be told */
};

/*
 * Judge the open file copy against the user file of h, of kind copylist
 * or copyindex (other: the other user file, or -1): a record matched by
 * its place, record 0 left out, an entry by the first one with its user
 * number in each file, as a run finds them; a handle keep lists is no
 * work left.  Not strict (a restore, which judges each user and leaves
 * one changed since), a handle recased is no verdict of copyrecased but
 * one the file does not hold as it was or converted.  Returns 0 with the
 * verdict, or -1 on a failed read, with hreason() and v->unread; w is its
 * room to read into.
 */
int copyof(int h, int other, int copy, int kind, const struct keeplist *keep, copyverdict *v, copywork &w,
    bool strict = true);

/*
 * Which user file the open file copy is, under another name: 1 the file
 * of h, 2 that of other (which may be -1, no file), 0 neither; -1 where
 * that can't be told, with hreason().  copyof asks it first.
 */
int useris(int h, int other, int copy);

#endif
