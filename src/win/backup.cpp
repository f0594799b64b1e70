/*
 * The Windows host's backups: a copy made beside its file under a fresh
 * name, given its .bak name only once whole, or taken away.
 */
#include "host.h"

#include "files.h"

#include <cstring>

#include "dirs.h"
#include "same.h"
#include "text.h"

/*
 * Backups.  Windows has no file without a name: a copy is written under
 * a fresh name of its own beside the file, and gets its .bak name only
 * once it is whole: by a hard link, flushed with the file, or where the
 * file system has no links (FAT), by a move that never replaces a file
 * and returns once the move is on the disk (MOVEFILE_WRITE_THROUGH).
 * The copy is opened to let itself be moved and removed while open.
 */
enum {
	tmpchars = 6,		/* the characters that make a temporary name fresh */
	tmptries = 100,		/* fresh names tried before giving up */
};

/*
 * Whether no entry of its folder has name: 1, 0 (the reason "File
 * exists"), or -1.  The name is looked for as an entry of its directory,
 * not as the file it leads to: a link whose target is gone still has
 * the name (but Wine shows a Windows program no Unix symbolic link whose
 * target is gone; see hkeep).
 */
static int
unlisted(const std::wstring &name)
{
	WIN32_FIND_DATAW fd;
	HANDLE f;
	DWORD e;

	f = FindFirstFileExW(name.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
	if (f != INVALID_HANDLE_VALUE) {
		FindClose(f);
		setreason(ERROR_FILE_EXISTS);
		return 0;
	}
	e = GetLastError();
	if (e != ERROR_FILE_NOT_FOUND && e != ERROR_NO_MORE_FILES) {
		setreason(e);
		return -1;
	}
	return 1;
}

int
hfree(int h, const char *suffix)
{
	if (badhandle(h))
		return -1;
	return unlisted(files[h].name + fromutf8(suffix, strlen(suffix)));
}

const char *
hbeside(int h, const char *suffix)
{
	static std::string name;

	if (badhandle(h))
		return "";
	name = toutf8(shown(files[h].name + fromutf8(suffix, strlen(suffix))));
	return name.c_str();
}


/* tmpchars letters and digits that differ from call to call and from process to process. */
static std::wstring
freshtail(void)
{
	static const wchar_t digits[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
	static unsigned long long seq;
	unsigned long long v;
	std::wstring s;
	int i;

	v = (GetTickCount64() * 6364136223846793005ull) ^ ((unsigned long long)GetCurrentProcessId() << 20) ^
	    (++seq * 1442695040888963407ull);
	for (i = 0; i < tmpchars; i++, v /= (sizeof digits / sizeof digits[0] - 1))
		s += digits[v % (sizeof digits / sizeof digits[0] - 1)];
	return s;
}

/* A new file for a copy of the file of h, to be named h's name with suffix. */
int
hcreate(int h, const char *suffix, int kind)
{
	std::wstring bak, tmp, full;
	HANDLE f = INVALID_HANDLE_VALUE;
	DWORD e = ERROR_FILE_EXISTS;
	int n, i;

	if (badhandle(h) || (n = freeslot()) < 0)
		return -1;
	if (kind == hunnamed) {
		setreason(ERROR_NOT_SUPPORTED);
		return hcannot;
	}
	bak = files[h].name + fromutf8(suffix, strlen(suffix));
	for (i = 0; i < tmptries && f == INVALID_HANDLE_VALUE && e == ERROR_FILE_EXISTS; i++) {
		tmp = bak + L"-incomplete-" + freshtail();
		f = CreateFileW(tmp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
		    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
		if (f == INVALID_HANDLE_VALUE)
			e = GetLastError();
	}
	if (f == INVALID_HANDLE_VALUE) {
		setreason(e);
		return -1;
	}
	takefile(n, f, bak);
	if (!finalname(f, tmp, full))
		full = tmp;
	full = full.substr(0, full.rfind(L'\\') + 1) + bak.substr(bak.rfind(L'\\') + 1);
	handles[n].full = toutf8(shown(full));
	files[n].bak = bak;
	files[n].tmp = tmp;
	return n;
}

/*
 * A copy gets the access its folder gives a new file (Windows keeps
 * permissions in access lists inherited from the folder); the
 * read-only attribute of a user file is never set, as the run writes it.
 */
int
hcopymode(int bak, int h)
{
	if (badhandle(bak) || badhandle(h))
		return -1;
	return 0;
}

/*
 * Whether the name just given to the copy of h leads to it: 0, hnotcopy,
 * or -1 when that can't be told.  The name is an entry of the copy's own
 * folder, opened as itself (a link is not followed), so one volume
 * holds both: the file IDs tell, even where Windows gives the volume
 * serial 0 (Wine does, for a handle whose file was moved since it was
 * opened).
 */
static int
iscopy(int h)
{
	fileid mine, named;
	HANDLE f;
	DWORD e = 0;
	bool ok;

	f = CreateFileW(files[h].bak.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE |
	    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		setreason(GetLastError());
		return -1;
	}
	ok = fileidof(files[h].h, mine, e) && fileidof(f, named, e);
	CloseHandle(f);	/* opened for its attributes only: nothing to lose */
	if (!ok) {
		setreason(e);
		return -1;
	}
	if ((mine.volume != named.volume && mine.volume != 0 && named.volume != 0) ||
	    memcmp(mine.index, named.index, sizeof mine.index) != 0) {
		reason = "that name leads to another file, not to the copy";
		return hnotcopy;
	}
	return 0;
}

/*
 * A link that fails for any reason but a file under the name leaves the
 * move to be tried: Wine gives a file system without links (FAT's EPERM)
 * as access denied, and others as other errors.  Before the move, the
 * name is looked for again.  Under Wine neither that look nor the move
 * sees a Unix symbolic link whose target is gone, and the move would
 * replace one: there the link is the guard, as the system's link fails
 * for a name that is taken before it fails for anything else, and a
 * file system without links has no symbolic links either.
 */
int
hkeep(int h, int how)
{
	BOOL ok;
	DWORD e;
	int rc;

	if (badhandle(h))
		return -1;
	if (files[h].bak.empty() || files[h].kept || files[h].tmp.empty()) {
		setreason(ERROR_INVALID_PARAMETER);
		return -1;
	}
	if (how == hbyrename) {
		if (unlisted(files[h].bak) != 1)
			return -1;
		ok = MoveFileExW(files[h].tmp.c_str(), files[h].bak.c_str(), MOVEFILE_WRITE_THROUGH);
	} else {
		ok = CreateHardLinkW(files[h].bak.c_str(), files[h].tmp.c_str(), nullptr);
	}
	if (!ok) {
		e = GetLastError();
		setreason(e == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : e);
		if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
			return -1;
		return how == hbylink || e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION ||
		    e == ERROR_CALL_NOT_IMPLEMENTED ? hcannot : -1;
	}
	if (how == hbyrename)
		files[h].tmp.clear();	/* the move took its own name */
	rc = iscopy(h);
	if (rc == hnotcopy)
		return hnotcopy;	/* that name is not the copy's: it stays */
	files[h].kept = true;	/* the name this call gave, for hdiscard to take back */
	if (rc < 0)
		return -1;
	if (how == hbylink && (!FlushFileBuffers(files[h].h) || !DeleteFileW(files[h].tmp.c_str()))) {
		setreason(GetLastError());
		return -1;
	}
	files[h].tmp.clear();
	return 0;
}

int
hdiscard(int h)
{
	int rc = 0;

	if (badhandle(h))
		return -1;
	if (!CloseHandle(files[h].h)) {
		setreason(GetLastError());
		rc = -1;
	}
	files[h].h = INVALID_HANDLE_VALUE;
	handles[h].open = false;
	if (!files[h].tmp.empty() && !DeleteFileW(files[h].tmp.c_str()) && rc == 0) {
		setreason(GetLastError());
		rc = -1;
	}
	if (files[h].kept && !DeleteFileW(files[h].bak.c_str()) && rc == 0) {
		setreason(GetLastError());
		rc = -1;
	}
	return rc;
}

