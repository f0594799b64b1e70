#ifndef OPTIONS_H
#define OPTIONS_H

/* What the command line asked for; all false is the plain run. */
struct options {
	bool dryrun;		/* -n: show what would change, write nothing */
	bool upperonly;		/* -u: leave handles that hold a lower-case letter */
	bool yes;		/* -y: no prompt */
	bool backup;		/* -b: copy both user files to .bak first */
	const struct keeplist *keep;	/* --keep FILE: the handles to leave as they are, or null */
};

#endif
