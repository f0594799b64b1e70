/*
 * The Windows host's reads and writes at an offset, flushes, and the
 * looks at whether a file is still the one its path names.
 */
#include "host.h"

#include "files.h"

#include <cstring>

#include "boardpath.h"
#include "same.h"

static void
at(OVERLAPPED &ov, int64_t off)
{
	memset(&ov, 0, sizeof ov);
	ov.Offset = (DWORD)((uint64_t)off & 0xffffffffu);
	ov.OffsetHigh = (DWORD)((uint64_t)off >> 32);
}

long
hreadat(int h, void *buf, long n, int64_t off)
{
	char *p = static_cast<char *>(buf);
	OVERLAPPED ov;
	long got;
	DWORD k, e;

	if (badspan(h, n, off))
		return -1;
	for (got = 0; got < n; got += (long)k) {
		at(ov, off + got);
		if (!ReadFile(files[h].h, p + got, (DWORD)(n - got), &k, &ov)) {
			e = GetLastError();
			if (e == ERROR_HANDLE_EOF)
				break;
			setreason(e);
			return -1;
		}
		if (k == 0)
			break;
	}
	return got;
}

long
hwriteat(int h, const void *buf, long n, int64_t off)
{
	const char *p = static_cast<const char *>(buf);
	OVERLAPPED ov;
	long put;
	DWORD k;

	if (badspan(h, n, off))
		return -1;
	for (put = 0; put < n; put += (long)k) {
		at(ov, off + put);
		if (!WriteFile(files[h].h, p + put, (DWORD)(n - put), &k, &ov)) {
			setreason(GetLastError());
			return -1;
		}
		if (k == 0) {
			setreason(ERROR_DISK_FULL);
			return -1;
		}
	}
	return put;
}

int
hsync(int h)
{
	if (badhandle(h))
		return -1;
	if (!FlushFileBuffers(files[h].h)) {
		setreason(GetLastError());
		return -1;
	}
	return 0;
}

/* The reason where winsame could not tell: the system's error, or its own words. */
static void
samefailed(DWORD e)
{
	if (e != 0)
		setreason(e);
	else
		reason = winsamewords;
}

/*
 * The path is mapped again, from the start, as DOS reads it, and the
 * name it leads to opened for its attributes only, sharing everything:
 * where it leads now is what the board opens.
 */
int
hstillnamed(int h)
{
	std::wstring name;
	hintline why;
	dosplace at;
	HANDLE f;
	DWORD e;
	int same;

	if (badhandle(h))
		return -1;
	if (winpath(handles[h].text.c_str(), name, why, at) < 0) {
		reason = "its path no longer leads to that file";
		return 0;
	}
	f = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		e = GetLastError();
		setreason(e);
		return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 0 : -1;
	}
	same = winsame(files[h].h, f, e);
	CloseHandle(f);	/* opened for its attributes only: nothing to lose */
	if (same < 0) {
		samefailed(e);
		return -1;
	}
	if (same == 0) {
		reason = "another file has that path now";
		return 0;
	}
	return 1;
}

int
hsame(int a, int b)
{
	DWORD e;
	int same;

	if (badhandle(a) || badhandle(b))
		return -1;
	same = winsame(files[a].h, files[b].h, e);
	if (same < 0)
		samefailed(e);
	return same;
}

