#ifndef NAMECASE_H
#define NAMECASE_H

/*
 * The whole run, from the banner to the closing of the user files.
 * Returns the exit status: 0, or 1 when a read, seek, write or close of
 * a file failed.
 */
int namecase(void);

#endif
