/*
 * What the POSIX host's system gives it beyond POSIX, each decided here
 * once from the platform's macros, for the host's files to test: 1 where
 * the host uses it, 0 where not.
 *
 * A macOS-like build (NAMECASE_MACLIKE, on Linux) goes without each of
 * Linux's own that macOS lacks, and so runs macOS's way wherever Linux
 * has macOS's calls: a copy made under a name of its own and linked,
 * the live board's flock alone, no lease and no search of /proc, no
 * inode flags, directories opened for reading.  For the one call of
 * macOS's that Linux has no twin of, renameatx_np with RENAME_EXCL, it
 * takes renameat2 with RENAME_NOREPLACE, which keeps the same promise:
 * the name is never given over a file that has it.  What only a Mac has
 * (renameatx_np, F_FULLFSYNC, st_flags, O_SEARCH) stays a Mac's.
 */
#ifndef POSIX_CAPS_H
#define POSIX_CAPS_H

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/syscall.h>
#endif

#if defined(NAMECASE_MACLIKE) && !defined(__linux__)
#error "the macOS-like build is a build on Linux"
#endif

/* A file with no name (O_TMPFILE), linked by its name in /proc or by AT_EMPTY_PATH. */
#if defined(O_TMPFILE) && !defined(NAMECASE_MACLIKE)
#define CAP_UNNAMED 1
#else
#define CAP_UNNAMED 0
#endif

/*
 * A rename that never replaces a file, one way at most: renameatx_np
 * with RENAME_EXCL (macOS), renameat2 with RENAME_NOREPLACE (glibc 2.28
 * on), or the system call where the C library lacks it.
 */
#if defined(__APPLE__)
#define CAP_RENAMEXNP 1
#else
#define CAP_RENAMEXNP 0
#endif
#if !CAP_RENAMEXNP && defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
#define CAP_RENAMEAT2 1
#else
#define CAP_RENAMEAT2 0
#endif
#if !CAP_RENAMEXNP && !CAP_RENAMEAT2 && defined(__linux__) && defined(SYS_renameat2)
#define CAP_SYSRENAMEAT2 1
#else
#define CAP_SYSRENAMEAT2 0
#endif

/*
 * Linux's read lease (F_SETLEASE), which can be had only while no other
 * process has the file open for writing, and whose break is told by
 * SIGIO.  macOS 13's headers declare an F_SETLEASE of their own (an
 * argument made by F_SETLEASE_ARG, a break told by kevent's
 * NOTE_LEASE_RELEASE), which no Mac has run this code on: it is not
 * taken for Linux's.
 */
#if defined(__linux__) && defined(F_SETLEASE) && !defined(NAMECASE_MACLIKE)
#define CAP_LEASES 1
#else
#define CAP_LEASES 0
#endif

/*
 * /proc's list of processes and their descriptors, the system's list of
 * locks, and the holder of an open file description lock: the holder of
 * a file named, and a writer without a lease seen.
 */
#if defined(__linux__) && !defined(NAMECASE_MACLIKE)
#define CAP_PROCHOLDERS 1
#else
#define CAP_PROCHOLDERS 0
#endif

/* Open file description locks (F_OFD_SETLK), beside flock. */
#if defined(F_OFD_SETLK) && !defined(NAMECASE_MACLIKE)
#define CAP_OFDLOCKS 1
#else
#define CAP_OFDLOCKS 0
#endif

/* A file's flags, one way at most: the inode flags' ioctl (chattr), or st_flags (chflags, macOS). */
#if defined(FS_IOC_GETFLAGS) && !defined(NAMECASE_MACLIKE)
#define CAP_INODEFLAGS 1
#else
#define CAP_INODEFLAGS 0
#endif
#if !CAP_INODEFLAGS && defined(UF_APPEND)
#define CAP_STFLAGS 1
#else
#define CAP_STFLAGS 0
#endif

/* A flush the drive itself is asked to store (F_FULLFSYNC, macOS). */
#if defined(F_FULLFSYNC)
#define CAP_FULLFSYNC 1
#else
#define CAP_FULLFSYNC 0
#endif

/*
 * A directory opened for its place only, one way at most: O_PATH, or
 * O_SEARCH (macOS 13 on: a program built for an older macOS does not ask
 * it, whatever the headers declare, as the older kernel knows no such
 * flag); else for reading, which a directory this user may pass through
 * but not read refuses.
 */
#if defined(O_PATH) && !defined(NAMECASE_MACLIKE)
#define CAP_PATHDIRS 1
#else
#define CAP_PATHDIRS 0
#endif
#if !CAP_PATHDIRS && defined(O_SEARCH) && \
    (!defined(__APPLE__) || __ENVIRONMENT_MAC_OS_X_VERSION_MIN_REQUIRED__ >= 130000)
#define CAP_SEARCHDIRS 1
#else
#define CAP_SEARCHDIRS 0
#endif

#endif
