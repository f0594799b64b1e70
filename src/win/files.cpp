/*
 * The Windows host's table of files: the system's part of each, the
 * reason for the last failure, and the identity of an open file.
 */
#include "host.h"

#include "files.h"

#include <cstring>

#include "dirs.h"
#include "same.h"
#include "text.h"

std::string reason;

void
setreason(DWORD e)
{
	reason = syswords(e);
}

const char *
hreason(void)
{
	return reason.c_str();
}

void
sysreason(int why)
{
	/* nohandle, nomore, badoffset */
	static const DWORD code[] = { ERROR_INVALID_HANDLE, ERROR_TOO_MANY_OPEN_FILES, ERROR_NEGATIVE_SEEK };

	setreason(code[why]);
}

sysfile files[maxfiles];

int
takefile(int h, HANDLE f, const std::wstring &name)
{
	std::wstring full;

	takeslot(h, toutf8(shown(finalname(f, name, full) ? full : name)));
	files[h] = sysfile{};
	files[h].h = f;
	files[h].name = name;
	return h;
}

int
sysclose(int h)
{
	HANDLE f = files[h].h;

	files[h].h = INVALID_HANDLE_VALUE;
	if (!CloseHandle(f)) {
		setreason(GetLastError());
		return -1;
	}
	return 0;
}

/*
 * The identity of a file (same.h).  Wine gives a handle made from a
 * Unix descriptor (a redirected standard output) the right index but
 * volume 0.
 */
bool
whichfile(HANDLE f, fileid &id)
{
	DWORD e;

	if (fileidof(f, id, e))
		return true;
	setreason(e);
	return false;
}

