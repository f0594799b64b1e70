/*
 * A live board on POSIX systems: who else has a user file open or locked,
 * and the file flags that forbid writing a file in place.
 */
#ifndef POSIX_HOLDERS_H
#define POSIX_HOLDERS_H

#include "host.h"

/*
 * Whether another process has the file of fd, opened for reading only,
 * open for writing: 1 yes, 0 no, -1 when the system can't tell (no
 * lease on this file).  Of use only before this process opens the file
 * for writing itself.
 */
int writersopen(int fd);

/* Why the file of fd can't be written in place though its mode allows it, or null. */
const char *fileflags(int fd);

/*
 * hclaim's work on fd: with take, the whole-file lock is taken.
 * writers is what writersopen said of the file.  Returns hunheld, hwriter,
 * hlocked or hrival, or -1 with errno.
 */
int claimfd(int fd, bool take, int writers, hholder *who);

/*
 * Whether a process holds a lease on the file st, as the system's list
 * of locks shows it: 1 (who tells which; self when it is this process,
 * by a descriptor it was started with), 0, or -1 where the list can't be
 * read.  The list shows only this PID namespace's holders, and numbers
 * a file's device as its file system does (not always as st_dev does,
 * on overlayfs).
 */
int leaseholder(const struct stat &st, hholder *who);

#endif
