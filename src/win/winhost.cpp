/*
 * The Windows host's files by handle: the handle table, the safe open,
 * the backups, positioned reads and writes, the looks at a file's name
 * and the live-board checks; the console is console.cpp's.  Nothing goes
 * through the C library's text mode: a 0x1A byte or a CR LF in a record
 * is data.
 */
#include "host.h"
#include "consolesys.h"
#include "gate.h"
#include "hostline.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <aclapi.h>

#include "boardpath.h"
#include "winpath.h"
#include "winsame.h"

enum {
	sharetries = 10,	/* opens tried again after a sharing violation */
	sharewait = 50,		/* ms between them */
};

static std::string reason;

static void
setreason(DWORD e)
{
	reason = syswords(e);
}

const char *
hreason(void)
{
	return reason.c_str();
}

/*
 * Files by handle.  A handle names a slot with the system's handle, the
 * name it was opened by and its full name for the operator; reads and
 * writes go to the offset they are given, in their OVERLAPPED.
 *
 * Others may read a user file while namecase holds it, but not write
 * it, and a file that another program holds open for writing is not
 * opened: a board that keeps its files open can't write them under the
 * run, nor the run under the board.
 */
enum { maxfiles = 8 };

static struct {
	HANDLE h = INVALID_HANDLE_VALUE;	/* INVALID_HANDLE_VALUE: the slot is free */
	std::wstring name;	/* the \\?\ name it was opened by */
	std::string text;	/* the board's path text it was opened by; empty for a backup */
	std::string full;	/* its final name, links resolved, in UTF-8 */
	std::wstring bak;	/* made by hcreate: the name hkeep gives it */
	std::wstring tmp;	/* and the name of its own it has until then */
	bool kept = false;	/* hkeep gave it the name bak */
	bool readonly = false;	/* opened for reading only, letting others write (a preview) */
} files[maxfiles];

static hintline hint;		/* what the host can add to the last "not found" */
static bool hintrefused;	/* it is the path and why the open was refused, for the run to end */
static bool hintheld;		/* it is the path of a file another program keeps this one out of */

static int intowhich;

/* Standard output or error goes into the board file just refused: the gate says what to do, and why. */
static void
intofile(int which)
{
	reason = gateinto(which);
}

static bool
badhandle(int h)
{
	if (h >= 0 && h < maxfiles && files[h].h != INVALID_HANDLE_VALUE)
		return false;
	setreason(ERROR_INVALID_HANDLE);
	return true;
}

static int
freeslot(void)
{
	int h;

	for (h = 0; h < maxfiles && files[h].h != INVALID_HANDLE_VALUE; h++)
		;
	if (h == maxfiles) {
		setreason(ERROR_TOO_MANY_OPEN_FILES);
		return -1;
	}
	return h;
}

static int
takeslot(int h, HANDLE f, const std::wstring &name)
{
	std::wstring full;

	files[h].h = f;
	files[h].name = name;
	files[h].full = toutf8(shown(finalname(f, name, full) ? full : name));
	files[h].bak.clear();
	files[h].tmp.clear();
	files[h].kept = false;
	files[h].readonly = false;
	files[h].text.clear();
	return h;
}

/*
 * The identity of a file (winsame.h).  Wine gives a handle made from a
 * Unix descriptor (a redirected standard output) the right index but
 * volume 0.
 */
static bool
identity(HANDLE f, fileid &id)
{
	DWORD e;

	if (fileidof(f, id, e))
		return true;
	setreason(e);
	return false;
}

/*
 * Whether the file of id is the one standard output or error goes to,
 * and which (intowhich).  A handle that knows no volume is taken to match
 * on its index alone: a user file wrongly refused changes nothing,
 * console text written into one would.
 */
static bool
isoutput(const fileid &id)
{
	static const DWORD std[] = { STD_OUTPUT_HANDLE, STD_ERROR_HANDLE };
	static const int which[] = { intoout, intoerr };
	fileid o;
	HANDLE h;
	int i;

	intowhich = 0;
	for (i = 0; i < 2; i++) {
		h = GetStdHandle(std[i]);
		if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK ||
		    !identity(h, o))
			continue;
		if (memcmp(id.index, o.index, sizeof o.index) == 0 &&
		    (id.volume == o.volume || id.volume == 0 || o.volume == 0))
			intowhich |= which[i];
	}
	return intowhich != 0;
}

/*
 * Who holds the file of name, which could not be opened for a sharing
 * violation: namecase itself (USER.IDX and USER.LST are one file), its
 * own output, or another program.  For the first, a handle that can only
 * tell which file it is, for hsame.
 */
enum { heldbyus, heldasoutput, heldbyother };

static int
holder(const std::wstring &name, HANDLE &f)
{
	fileid id;
	DWORD e;
	int h;

	f = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE |
	    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
	if (f == INVALID_HANDLE_VALUE)
		return heldbyother;
	if (identity(f, id)) {
		for (h = 0; h < maxfiles; h++)
			if (files[h].h != INVALID_HANDLE_VALUE && winsame(files[h].h, f, e) != 0)
				return heldbyus;	/* or no telling: hsame says so, and nothing is written */
		if (isoutput(id)) {
			CloseHandle(f);
			return heldasoutput;
		}
	}
	CloseHandle(f);
	return heldbyother;
}

/* An open file that is a file: not a directory, a device or a pipe. */
static bool
regular(HANDLE f)
{
	BY_HANDLE_FILE_INFORMATION fi;

	return GetFileType(f) == FILE_TYPE_DISK && GetFileInformationByHandle(f, &fi) &&
	    !(fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

static void
openfailed(const char *path, DWORD e)
{
	if (e == ERROR_SHARING_VIOLATION) {
		hint = { { boardtext, path } };
		hintheld = true;
		return;
	}
	hint = { { boardtext, path }, { ownwords, ": " + reason } };
	hintrefused = true;
}

/*
 * Open name with others let to do what share lets them: a run lets them
 * read, not write; a preview, which writes nothing, lets them do all, so
 * that a board that runs meanwhile is not kept from its own files.  A
 * sharing violation is tried again for a moment: a program that is just
 * letting go of the file (one that has ended, whose handles the system
 * is still closing) is not a board that holds it.
 */
static HANDLE
openshared(const std::wstring &name, DWORD access, DWORD share)
{
	HANDLE f;
	int i;

	for (i = 0;; i++) {
		f = CreateFileW(name.c_str(), access, share, nullptr, OPEN_EXISTING,
		    FILE_ATTRIBUTE_NORMAL, nullptr);
		if (f != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
		    i == sharetries)
			return f;
		Sleep(sharewait);
	}
}

/* Whether name is a file with the read-only attribute. */
static bool
readonly(const std::wstring &name)
{
	DWORD attr = GetFileAttributesW(name.c_str());

	return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY) &&
	    !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

/*
 * Open an existing regular file.  One that namecase's own output goes to
 * (namecase >> USER.IDX) is refused: console text would be written into
 * it.  So is a file with the read-only attribute, for writing, before it
 * is opened, as Windows refuses it to everyone: a process that may open
 * it anyway (root under Wine) would write what a preview says a run
 * could not.
 */
int
hopen(const char *path, int mode)
{
	std::wstring name;
	dosplace said;
	fileid id;
	HANDLE f;
	DWORD e, attr;
	int h;

	hintrefused = hintheld = false;
	hsetnotes({}, {});
	h = freeslot();
	if (h < 0)
		return -1;
	if (winpath(path, name, hint, said) < 0) {
		setreason(ERROR_FILE_NOT_FOUND);
		return -1;
	}
	hsetnotes(said.notes, said.warnings);	/* for hnotes, once the open has gone through */
	if (mode == hreadwrite && readonly(name)) {
		setreason(ERROR_ACCESS_DENIED);
		openfailed(path, ERROR_ACCESS_DENIED);
		return -1;
	}
	if (mode == hreadonly)
		f = openshared(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
	else
		f = openshared(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
	if (f != INVALID_HANDLE_VALUE) {
		if (!regular(f)) {
			reason = "not a regular file";
		} else if (identity(f, id) && isoutput(id)) {
			intofile(intowhich);
		} else {
			takeslot(h, f, name);
			files[h].readonly = mode == hreadonly;
			files[h].text = path;
			return h;
		}
		CloseHandle(f);
		openfailed(path, 0);
		return -1;
	}
	e = GetLastError();
	setreason(e);
	if (e == ERROR_SHARING_VIOLATION) {
		switch (holder(name, f)) {
		case heldbyus:
			takeslot(h, f, name);
			files[h].text = path;
			return h;
		case heldasoutput:
			intofile(intowhich);
			e = 0;
			break;
		}
	}
	attr = GetFileAttributesW(name.c_str());
	if (e == ERROR_ACCESS_DENIED && attr != INVALID_FILE_ATTRIBUTES &&
	    (attr & FILE_ATTRIBUTE_DIRECTORY))
		reason = "not a regular file";
	if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND)
		openfailed(path, e);
	return -1;
}

int
hexplain(void)
{
	if (hint.empty())
		return hnothing;
	hputline(hint);
	if (hintrefused)
		return hrefused;
	if (hintheld)
		return hheld;
	hputs("\r\n");
	return hsaid;
}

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

/* The file beside h, for reading only, sharing all; a link under its name is not followed. */
int
hopenby(int h, const char *suffix)
{
	std::wstring name;
	fileid id;
	HANDLE f;
	int n;

	if (badhandle(h) || (n = freeslot()) < 0)
		return -1;
	name = files[h].name + fromutf8(suffix, strlen(suffix));
	f = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		setreason(GetLastError());
		return -1;
	}
	if (!regular(f) || (GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
		reason = "not a regular file";
	else if (identity(f, id) && isoutput(id))
		reason = "the console's output goes to it";
	else {
		takeslot(n, f, name);
		files[n].readonly = true;
		return n;
	}
	CloseHandle(f);	/* opened for reading only: nothing to lose */
	return -1;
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
	takeslot(n, f, bak);
	if (!finalname(f, tmp, full))
		full = tmp;
	full = full.substr(0, full.rfind(L'\\') + 1) + bak.substr(bak.rfind(L'\\') + 1);
	files[n].full = toutf8(shown(full));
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

	if (badhandle(h) || n < 0)
		return -1;
	if (off < 0) {
		setreason(ERROR_NEGATIVE_SEEK);
		return -1;
	}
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

	if (badhandle(h) || n < 0)
		return -1;
	if (off < 0) {
		setreason(ERROR_NEGATIVE_SEEK);
		return -1;
	}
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
	if (winpath(files[h].text.c_str(), name, why, at) < 0) {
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

/*
 * Whether the file of h, opened for reading, could be opened for writing
 * too: not read-only, on a volume that can be written, and the file's
 * access control lets this process write it.  No second open for writing
 * is made to tell: a preview never opens a user file for writing, which
 * would fail beside a board that holds it and keep the board out.
 */
static int
maywrite(HANDLE f, DWORD want)
{
	const DWORD info = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
	    DACL_SECURITY_INFORMATION;
	GENERIC_MAPPING map = { FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
		FILE_ALL_ACCESS };
	PSECURITY_DESCRIPTOR sd = nullptr;
	HANDLE token = nullptr, self = nullptr;
	union {
		PRIVILEGE_SET set;
		char room[256];
	} privs;
	DWORD granted = 0, size = sizeof privs, e;
	BOOL allowed = FALSE;
	int rc = -1;

	e = GetSecurityInfo(f, SE_FILE_OBJECT, info, nullptr, nullptr, nullptr, nullptr, &sd);
	if (e != ERROR_SUCCESS) {
		setreason(e);
		return -1;
	}
	MapGenericMask(&want, &map);
	if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &token) ||
	    !DuplicateToken(token, SecurityImpersonation, &self) ||
	    !AccessCheck(sd, self, want, &map, &privs.set, &size, &granted, &allowed)) {
		setreason(GetLastError());
	} else if (!allowed) {
		setreason(ERROR_ACCESS_DENIED);
		rc = 0;
	} else {
		rc = 1;
	}
	if (self != nullptr)
		CloseHandle(self);
	if (token != nullptr)
		CloseHandle(token);
	LocalFree(sd);
	return rc;
}

/*
 * Whether Wine runs this program: Wine's ntdll has calls of its own.
 * Wine gives no volume the read-only flag, a read-only mount neither.
 */
static bool
underwine(void)
{
	HMODULE nt = GetModuleHandleW(L"ntdll.dll");

	return nt != nullptr && GetProcAddress(nt, "wine_get_version") != nullptr;
}

/*
 * Whether the volume of f is read-only: 1 with the reason, 0 when the
 * system says it is not (or, under Wine, which says nothing of it, the
 * preview's note says so), -1 where it can't be asked.
 */
static int
readonlyvolume(HANDLE f)
{
	DWORD flags;

	if (!GetVolumeInformationByHandleW(f, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
		setreason(GetLastError());
		return underwine() ? 0 : -1;
	}
	if (flags & FILE_READ_ONLY_VOLUME) {
		setreason(ERROR_WRITE_PROTECT);
		return 1;
	}
	return 0;
}

int
hwritable(int h)
{
	BY_HANDLE_FILE_INFORMATION fi;

	if (badhandle(h))
		return -1;
	if (!GetFileInformationByHandle(files[h].h, &fi)) {
		setreason(GetLastError());
		return -1;
	}
	if (fi.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
		setreason(ERROR_ACCESS_DENIED);
		return 0;
	}
	switch (readonlyvolume(files[h].h)) {
	case 1:
		return 0;
	case -1:
		return -1;
	}
	return maywrite(files[h].h, GENERIC_READ | GENERIC_WRITE);
}

/*
 * The folder of h's file is opened for its security only, and asked
 * whether this process may add a file to it, on a volume that can be
 * written.
 */
int
hcanmake(int h)
{
	std::wstring dir;
	HANDLE f;
	int rc;

	if (badhandle(h))
		return -1;
	dir = files[h].name.substr(0, files[h].name.rfind(L'\\'));
	if (!dir.empty() && dir.back() == L':')
		dir += L'\\';	/* the root of a drive: its folder, not the volume */
	f = CreateFileW(dir.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		setreason(GetLastError());
		return -1;
	}
	rc = readonlyvolume(f);
	if (rc == 0)
		rc = maywrite(f, FILE_ADD_FILE);
	else
		rc = rc < 0 ? -1 : 0;
	CloseHandle(f);	/* opened for its security only: nothing to lose */
	return rc;
}

/*
 * A program that holds a user file and denies others writing shows only
 * when the file is opened for writing: a preview can't see it.
 */
int
hpreviewblind(void)
{
	return hblindholder | (underwine() ? hblindmount : 0);
}

/*
 * For a run, the share mode keeps out a program that holds the file open
 * for writing, and keeps it out for the run.  No byte-range lock is
 * taken: Windows enforces those, and the board's own reads would fail.
 * A preview's handle lets others write; a writer is told by a second
 * open for reading that lets others only read, closed at once: it fails
 * for a sharing violation while another handle has the file open for
 * writing (or deleting).
 */
int
hclaim(int h, hholder *who)
{
	HANDLE f;
	DWORD e;

	if (badhandle(h))
		return -1;
	*who = hholder{};
	if (!files[h].readonly)
		return hunheld;
	f = openshared(files[h].name, GENERIC_READ, FILE_SHARE_READ);
	if (f == INVALID_HANDLE_VALUE) {
		e = GetLastError();
		if (e == ERROR_SHARING_VIOLATION)
			return hwriter;
		setreason(e);
		return -1;
	}
	if (!CloseHandle(f)) {
		setreason(GetLastError());
		return -1;
	}
	return hunheld;
}

/* Windows breaks an opportunistic lock for an open that needs it, and the open waits for that: no refusal. */
int
hleaseheld(int h, hholder *who)
{
	*who = hholder{};
	return badhandle(h) ? -1 : 0;
}

const char *
hname(int h)
{
	if (badhandle(h))
		return "";
	return files[h].full.c_str();
}

int
hclose(int h)
{
	HANDLE f;

	if (badhandle(h))
		return -1;
	f = files[h].h;
	files[h].h = INVALID_HANDLE_VALUE;
	if (!CloseHandle(f)) {
		setreason(GetLastError());
		return -1;
	}
	return 0;
}
