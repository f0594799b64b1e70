#ifndef OPTIONS_H
#define OPTIONS_H

/* Where a restore's copy is: the .bak files beside the user files, or a directory the operator names. */
enum { norestore, frombak, fromdir };

/* What the command line asked for; all false is the plain run. */
struct options {
	bool dryrun;		/* -n: show what would change, write nothing */
	bool upperonly;		/* -u: leave handles that hold a lower-case letter */
	bool yes;		/* -y: no prompt */
	bool backup;		/* -b: copy both user files to .bak first */
	const struct keeplist *keep;	/* --keep FILE: the handles to leave as they are, or null */
	int restore;		/* --restore, --restore-from DIR: put handles back (restore.h), or 0 */
	const char *restoredir;	/* --restore-from: the host directory that holds the copy */
	const struct keeplist *only;	/* --only FILE: the handles of the copy to put back, or null: all */
};

#endif
