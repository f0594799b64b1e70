/*
 * The Windows host's safe open: a user file by the board's path text,
 * and a file beside one for reading; nothing but a regular file is
 * opened, nor one the console's output goes to, and a file another
 * program holds is told apart from one namecase holds itself.
 */
#include "host.h"

#include "files.h"
#include "gate.h"
#include "hostline.h"

#include <cstring>

#include "boardpath.h"
#include "same.h"
#include "text.h"

static int intowhich;

/* Standard output or error goes into the board file just refused: the gate says what to do, and why. */
static void
intofile(int which)
{
	reason = gateinto(which);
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
		    !whichfile(h, o))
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
	if (whichfile(f, id)) {
		for (h = 0; h < maxfiles; h++)
			if (handles[h].open && winsame(files[h].h, f, e) != 0)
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

/* What hexplain says of path, whose open failed for e (0: the reason says why). */
static void
openfailed(const char *path, DWORD e)
{
	if (e == ERROR_SHARING_VIOLATION)
		hsethint({ { boardtext, path } }, hheld);
	else
		hsethint({ { boardtext, path }, { ownwords, ": " + reason } }, hrefused);
}

/*
 * Open name with others let to do what share lets them: a run lets them
 * read, not write; a preview, which writes nothing, lets them do all, so
 * that a board that runs meanwhile is not kept from its own files.  A
 * sharing violation is tried again for a moment: a program that is just
 * letting go of the file (one that has ended, whose handles the system
 * is still closing) is not a board that holds it.
 */
HANDLE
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
	hintline why;
	dosplace said;
	fileid id;
	HANDLE f;
	DWORD e, attr;
	int h;

	hsethint({}, hsaid);
	hsetnotes({}, {});
	h = freeslot();
	if (h < 0)
		return -1;
	if (winpath(path, name, why, said) < 0) {
		hsethint(why, hsaid);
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
		} else if (whichfile(f, id) && isoutput(id)) {
			intofile(intowhich);
		} else {
			takefile(h, f, name);
			handles[h].readonly = mode == hreadonly;
			handles[h].text = path;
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
			takefile(h, f, name);
			handles[h].text = path;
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

/* Up to max bytes of f from where it stands: the count, fewer only at its end, or -1 with the reason. */
static long
readall(HANDLE f, char *buf, long max)
{
	long done = 0;
	DWORD k;

	while (done < max) {
		if (!ReadFile(f, buf + done, (DWORD)(max - done), &k, nullptr)) {
			setreason(GetLastError());
			return -1;
		}
		if (k == 0)
			break;
		done += (long)k;
	}
	return done;
}

/*
 * The full name the system makes of name, in the program's code page:
 * 0, or -1 with the reason, where it is a device or already a name in
 * the system's own spelling.
 */
static int
fullof(const char *name, std::wstring &full)
{
	std::wstring wide;
	DWORD n;
	int w;

	w = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
	if (w <= 0) {
		setreason(GetLastError());
		return -1;
	}
	wide.resize((size_t)w);
	MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], w);
	n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
	if (n == 0) {
		setreason(GetLastError());
		return -1;
	}
	full.resize(n);
	n = GetFullPathNameW(wide.c_str(), n, &full[0], nullptr);
	full.resize(n);
	if (n == 0 || full.compare(0, 4, L"\\\\.\\") == 0 || full.compare(0, 4, L"\\\\?\\") == 0) {
		reason = "a device or a name in the system's own spelling, not a file";
		return -1;
	}
	return 0;
}

/*
 * The name is in the program's code page, as the command line gives it.
 * A device name (COM1, NUL, CON) opens the device, whatever folder it is
 * spelled in: the full name the system makes of it (\\.\COM1) is
 * refused before anything is opened, as is one already in the system's
 * own spelling (\\?\, \\.\).
 */
long
hreadfile(const char *name, char *buf, long max)
{
	std::wstring full;
	fileid id;
	HANDLE f;
	long done = -1;

	if (fullof(name, full) < 0)
		return -1;
	f = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		const DWORD e = GetLastError(), attr = GetFileAttributesW(full.c_str());

		setreason(e);
		/* a directory is refused as access denied, as by hopen */
		if (e == ERROR_ACCESS_DENIED && attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
			reason = "not a regular file";
		return -1;
	}
	if (!regular(f))
		reason = "not a regular file";
	else if (whichfile(f, id) && isoutput(id))
		reason = "the console's output goes to it";
	else
		done = readall(f, buf, max);
	CloseHandle(f);	/* opened for reading only: nothing to lose */
	return done;
}

/*
 * Slot n taken for the file of the \\?\ name name, for reading only,
 * sharing all; a link under that name is not followed: n, or -1 with the
 * reason.
 */
static int
readonlyby(int n, const std::wstring &name)
{
	fileid id;
	HANDLE f;

	f = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
	if (f == INVALID_HANDLE_VALUE) {
		const DWORD e = GetLastError(), attr = GetFileAttributesW(name.c_str());

		setreason(e);
		/* a directory is refused as access denied, as by hopen */
		if (e == ERROR_ACCESS_DENIED && attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
			reason = "not a regular file";
		return -1;
	}
	if (!regular(f) || (GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
		reason = "not a regular file";
	else if (whichfile(f, id) && isoutput(id))
		reason = "the console's output goes to it";
	else {
		takefile(n, f, name);
		handles[n].readonly = true;
		return n;
	}
	CloseHandle(f);	/* opened for reading only: nothing to lose */
	return -1;
}

/* The file beside h, for reading only, sharing all; a link under its name is not followed. */
int
hopenby(int h, const char *suffix)
{
	int n;

	if (badhandle(h) || (n = freeslot()) < 0)
		return -1;
	return readonlyby(n, files[h].name + fromutf8(suffix, strlen(suffix)));
}

int
hopenin(const char *dir, int h)
{
	std::wstring full;
	int n;

	if (badhandle(h) || (n = freeslot()) < 0 || fullof(dir, full) < 0)
		return -1;
	if (full.back() != L'\\')
		full += L'\\';
	full += files[h].name.substr(files[h].name.rfind(L'\\') + 1);
	return readonlyby(n, full.compare(0, 2, L"\\\\") == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full);
}

