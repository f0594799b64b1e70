/*
 * The Windows host's files, shared by its files by subject: the system's
 * part of each open file, at its handle's index (handles.h), the reason
 * for the last failure, and the calls more than one subject makes.
 * Nothing goes through the C library's text mode: a 0x1A byte or a CR LF
 * in a record is data.
 */
#ifndef WIN_FILES_H
#define WIN_FILES_H

#include <string>

#include <windows.h>

#include "handles.h"
#include "same.h"

/*
 * A handle's file holds the system's handle and the name it was opened
 * by; reads and writes go to the offset they are given, in their
 * OVERLAPPED.
 *
 * Others may read a user file while namecase holds it, but not write
 * it, and a file that another program holds open for writing is not
 * opened: a board that keeps its files open can't write them under the
 * run, nor the run under the board.
 */
struct sysfile {
	HANDLE h = INVALID_HANDLE_VALUE;
	std::wstring name;	/* the \\?\ name it was opened by */
	std::wstring bak;	/* made by hcreate: the name hkeep gives it */
	std::wstring tmp;	/* and the name of its own it has until then */
	bool kept = false;	/* hkeep gave it the name bak */
};

extern sysfile files[maxfiles];

extern std::string reason;

/* The reason: the system's words for error e. */
void setreason(DWORD e);

/* Slot h taken for f, opened by name. */
int takefile(int h, HANDLE f, const std::wstring &name);

/* The identity of f (same.h), or false with the reason. */
bool whichfile(HANDLE f, fileid &id);

enum {
	sharetries = 10,	/* opens tried again after a sharing violation */
	sharewait = 50,		/* ms between them */
};

/* Name opened with others let to do what share lets them (open.cpp). */
HANDLE openshared(const std::wstring &name, DWORD access, DWORD share);

#endif
