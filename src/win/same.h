/*
 * Whether two handles are one file or one directory, as far as Windows
 * can say: written once for the files (open.cpp, io.cpp) and the directories
 * the path rules walk (dirs.cpp).
 */
#ifndef WIN_SAME_H
#define WIN_SAME_H

#include <cstdint>

#include <windows.h>

/*
 * 1 when a and b are one file or directory, 0 when not, -1 when that
 * can't be told (e the error, or 0 when the names could not be had).
 * The volume's serial number and the file's 128-bit ID (FILE_ID_INFO,
 * or on Windows 7 the 64-bit index) tell, as Windows documents; but a
 * network share, and every file system below one Wine drive, give the
 * serial 0, and two such file systems can hold equal IDs (every root of
 * one kind has the same), so with the serial 0 equal IDs make one file
 * only with equal final names (GetFinalPathNameByHandleW, letter for
 * letter); with other names (two links to one file, a bind mount, or two
 * file systems) there is no telling.
 */
int winsame(HANDLE a, HANDLE b, DWORD &e);

/* What to say where winsame can't tell with no error of the system's (e 0). */
extern const char winsamewords[];

/*
 * The identity of a file: its volume's serial number and its ID there
 * (128 bits where the system has them, as ReFS needs; on Windows 7 the
 * 64-bit index).  false, with e, where the system gives neither.
 */
struct fileid {
	uint64_t volume;
	unsigned char index[16];
};

bool fileidof(HANDLE h, fileid &id, DWORD &e);

#endif
