/*
 * Whether a file can be a copy of a user file made before the run that
 * converted it: a .bak found where a backup is to be made, and the copy
 * that names are put back from.
 */
#ifndef COPYOF_H
#define COPYOF_H

enum { copylist, copyindex };	/* the user file a copy is of: USER.LST or USER.IDX */

/*
 * What copyof finds.  copymaybe: it can be; then handles tells how many
 * of its handles are the file's still, or what the case rule makes of
 * them.  Else why it can't: copyitself, it is the file itself (another
 * name of it); copylonger, it is longer than the file, which the board
 * only lengthens; copyempty, it holds no whole record (or entry) and
 * the file does; copyrecased, the file holds a handle that differs from
 * the copy's in the case of its letters only, but is neither the
 * copy's nor what the case rule makes of it (user, the user number:
 * record user, or the first entry with that number); copyforeign, no
 * handle of the copy is in the file at its place, in any case.
 */
enum { copymaybe, copyitself, copylonger, copyempty, copyrecased, copyforeign };

struct copyverdict {
	int is;
	long user;	/* copyrecased: whose handle */
	long handles;	/* copymaybe: handles that match */
};

/*
 * Judge the open file copy against the user file of h, of kind copylist
 * or copyindex: a record matched by its place, an entry by the first
 * one with its user number in each file, as a run finds them.  Returns
 * 0 with the verdict, or -1 on a failed read, with hreason().
 */
int copyof(int h, int copy, int kind, copyverdict *v);

#endif
