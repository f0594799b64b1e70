#ifndef NAMECASE_H
#define NAMECASE_H

/* What the command line asked for; all false is the plain run. */
struct options {
	bool dryrun;		/* -n: show what would change, write nothing */
	bool upperonly;		/* -u: leave handles that hold a lower-case letter */
	bool yes;		/* -y: no prompt */
	bool backup;		/* -b: copy both user files to .bak first */
};

/*
 * The whole run, from the banner to the closing of the user files.
 * Returns the exit status: 0 when the run did its job or the operator
 * declined at the prompt, 1 when it could not (a file not found or
 * refused, a failed read, write, flush or close).
 */
int namecase(const options &o);

#endif
