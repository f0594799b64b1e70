/*
 * The directories the DOS path mapper stands on, on Windows
 * (boardpath.cpp puts them together with the mapper: from the board's
 * DOS path text to a Windows file name).
 *
 * The text is code page 437, as the board wrote it on DOS: each byte
 * becomes its glyph in UTF-16 before any name reaches the system, so a
 * directory named ÉCOLE opens.  The text is cleaned up as a DOS path
 * first, and the system only ever gets names built from its components
 * with the \\?\ prefix, never the text itself: a text that begins with
 * two separators is not a network path, and no device name is read the
 * system's way.  A component's closing dots are dropped as DOS drops
 * them (DATA.\ is DATA\), not as the system would.
 *
 * The rules are the mapper's (dosmap.cpp); what Windows answers is its
 * own: a drive letter that no NAMECASE_DRIVE_ variable maps is that
 * real drive, and its current directory the one the system keeps for
 * it; the top of the tree above the current directory is the root of
 * its drive; each directory is one by its file index.  A name a
 * directory lists reaches the mapper in UTF-8, and is opened as the
 * system listed it.
 */
#include "dirs.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

#include <windows.h>

#include "pathsys.h"
#include "same.h"
#include "text.h"

enum {
	namemax = 32767,	/* UTF-16 units a \\?\ name can hold: Wine answers
				   nonsense into a buffer of 32,768 */
};

static const wchar_t longprefix[] = L"\\\\?\\";
static const wchar_t uncprefix[] = L"\\\\?\\UNC\\";

/* A full name as a root (\\?\C:\, \\?\UNC\server\share\) and the components under it. */
struct where {
	std::wstring root;
	std::vector<std::wstring> parts;
};

static bool
startswith(const std::wstring &s, const wchar_t *head)
{
	return s.compare(0, wcslen(head), head) == 0;
}

std::wstring
shown(const std::wstring &name)
{
	if (startswith(name, uncprefix))
		return L"\\\\" + name.substr(wcslen(uncprefix));
	if (startswith(name, longprefix))
		return name.substr(wcslen(longprefix));
	return name;
}

static wchar_t
fold(wchar_t c)
{
	return c >= L'A' && c <= L'Z' ? (wchar_t)(c + (L'a' - L'A')) : c;
}

static bool
sameletters(const std::wstring &a, const std::wstring &b)
{
	size_t i;

	if (a.size() != b.size())
		return false;
	for (i = 0; i < a.size(); i++)
		if (fold(a[i]) != fold(b[i]))
			return false;
	return true;
}

/* The components of s from position i, separated by '\'. */
static void
components(const std::wstring &s, size_t i, std::vector<std::wstring> &parts)
{
	size_t j;

	for (; i < s.size(); i = j + 1) {
		j = s.find(L'\\', i);
		if (j == std::wstring::npos)
			j = s.size();
		if (j > i)
			parts.push_back(s.substr(i, j - i));
	}
}

/* A full Windows name (C:\BBS, \\server\share\BBS, or either with \\?\) as a root and components. */
static bool
split(const std::wstring &full, where &w)
{
	std::vector<std::wstring> parts;
	std::wstring s = full;

	std::replace(s.begin(), s.end(), L'/', L'\\');
	w.parts.clear();
	if (startswith(s, uncprefix) || (startswith(s, L"\\\\") && !startswith(s, longprefix))) {
		components(s, startswith(s, uncprefix) ? wcslen(uncprefix) : 2, parts);
		if (parts.size() < 2)
			return false;
		w.root = uncprefix + parts[0] + L"\\" + parts[1] + L"\\";
		w.parts.assign(parts.begin() + 2, parts.end());
		return true;
	}
	if (startswith(s, longprefix))
		s = s.substr(wcslen(longprefix));
	components(s, 0, parts);
	if (parts.empty() || s[0] == L'\\')
		return false;
	w.root = longprefix + parts[0] + L"\\";
	w.parts.assign(parts.begin() + 1, parts.end());
	return true;
}

static std::wstring
joined(const where &w)
{
	std::wstring s = w.root;
	size_t i;

	for (i = 0; i < w.parts.size(); i++)
		s += (i > 0 ? L"\\" : L"") + w.parts[i];
	return s;
}

static bool
fullpath(const std::wstring &name, where &w)
{
	std::vector<wchar_t> buf(namemax);
	DWORD n;

	n = GetFullPathNameW(name.c_str(), namemax, buf.data(), nullptr);
	return n > 0 && n < namemax && split(std::wstring(buf.data(), n), w);
}

/*
 * The current directory as the system holds it, a full name already:
 * GetFullPathNameW would make \\.\CON of it in a folder named CON.
 */
static bool
current(where &w)
{
	std::vector<wchar_t> buf(namemax);
	DWORD n;

	n = GetCurrentDirectoryW(namemax, buf.data());
	return n > 0 && n < namemax && split(std::wstring(buf.data(), n), w);
}

/* Whether a component of a full name ends in a dot. */
static bool
closingdot(const std::wstring &name)
{
	size_t i;

	for (i = 0; i < name.size(); i++)
		if (name[i] == L'.' && (i + 1 == name.size() || name[i + 1] == L'\\'))
			return true;
	return false;
}

bool
finalname(void *f, const std::wstring &opened, std::wstring &name)
{
	std::vector<wchar_t> buf(namemax);
	DWORD n;

	if (closingdot(opened))
		return false;
	n = GetFinalPathNameByHandleW(f, buf.data(), namemax, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
	if (n == 0 || n >= namemax)
		return false;
	name.assign(buf.data(), n);
	return true;
}

/*
 * The directory that NAMECASE_DRIVE_<drive> names: 1, 0 when it is not
 * set, -1 when it is no name.  It is a directory, so it is made full with
 * a closing separator: D:\dosbox\CON is a folder, not the console.
 */
static int
mapped(char drive, where &w, std::wstring &value)
{
	wchar_t var[] = L"NAMECASE_DRIVE_?";
	std::vector<wchar_t> buf(namemax);
	std::wstring dir;
	DWORD n;

	var[wcslen(var) - 1] = (wchar_t)drive;
	SetLastError(0);
	n = GetEnvironmentVariableW(var, buf.data(), namemax);
	if (n == 0)
		return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? 0 : 2;
	if (n >= namemax)
		return -1;
	dir.assign(buf.data(), n);
	value = dir;
	if (dir.size() == 2 && dir[1] == L':' && iswalpha(dir[0]))
		dir += L'\\';	/* a bare drive: its root, the directory an emulator mounts */
	else if (dir.size() > 2 && dir[1] == L':' && iswalpha(dir[0]) && dir[2] != L'\\' && dir[2] != L'/')
		return -2;	/* D:dosbox: from drive D's current directory */
	if (dir.back() != L'\\' && dir.back() != L'/')
		dir += L'\\';
	return fullpath(dir, w) ? 1 : -1;
}

/* The letter of a root such as \\?\C:\, or 0 (a share). */
static char
letterof(const where &w)
{
	const std::wstring r = shown(w.root);

	return r.size() >= 2 && r[1] == L':' && iswalpha(r[0]) ? (char)towupper(r[0]) : 0;
}

/*
 * The current directory of drive, whose root w holds: the current
 * directory when it is on that drive, else the one the system keeps for
 * the drive (the =C: variable), which must be a full name on it.  Any
 * other answer is a failure, never the drive's root or another directory.
 */
static int
drivecwd(char drive, where &w, pfail &f)
{
	const std::string d = std::string(1, drive) + ":";
	std::vector<wchar_t> buf(namemax);
	std::wstring answer;
	where cwd;
	DWORD n;

	if (current(cwd) && sameletters(cwd.root, w.root)) {
		w = cwd;
		return 0;
	}
	n = GetFullPathNameW(fromutf8(d.data(), d.size()).c_str(), namemax, buf.data(), nullptr);
	if (n == 0 || n >= namemax) {
		f = { pnocwd, syswords(n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE) };
		return -1;
	}
	answer.assign(buf.data(), n);
	if (!split(answer, cwd) || !sameletters(cwd.root, w.root)) {
		f = { poffdrive, toutf8(answer) };
		return -1;
	}
	w = cwd;
	return 0;
}

/*
 * The directories the DOS path mapper stands on, on Windows: each a full
 * \\?\ name, listed by the system and joined from the names it lists.
 */
struct pdir {
	where w;
	bool start;			/* a drive or the current directory, not yet listed */
	std::vector<std::wstring> listed;	/* the names its last listing gave */
};

static pdir *
made(const where &w)
{
	pdir *d = new pdir;

	d->w = w;
	d->start = true;
	return d;
}

/* The full name of root and parts, in UTF-8 to show. */
static void
toshow(const where &w, std::string &base, std::vector<std::string> &parts)
{
	base = toutf8(shown(w.root));
	parts.clear();
	for (const std::wstring &p : w.parts)
		parts.push_back(toutf8(p));
}

static int
fail(int kind, DWORD e, pfail &f)
{
	f.kind = kind;
	f.words = e != 0 ? syswords(e) : "";
	return -1;
}

pdir *
pcwd(std::string &base, std::vector<std::string> &parts, std::string &via, pfail &f)
{
	where w;

	via.clear();	/* the system keeps the current directory by name: ".." is by name too */

	if (!current(w)) {
		fail(pgone, 0, f);
		return nullptr;
	}
	toshow(w, base, parts);
	return made(w);
}

/* The identity of the directory of w, as the system resolves its name. */
static bool
identity(const where &w, BY_HANDLE_FILE_INFORMATION &id, DWORD &e)
{
	HANDLE h;
	bool ok;

	h = CreateFileW(joined(w).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE |
	    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE) {
		e = GetLastError();
		return false;
	}
	ok = GetFileInformationByHandle(h, &id) != 0;
	e = ok ? 0 : GetLastError();
	if (!CloseHandle(h) && ok) {
		e = GetLastError();
		ok = false;
	}
	return ok;
}

pdir *
pvar(char letter, int &set, std::string &base, pfail &f)
{
	BY_HANDLE_FILE_INFORMATION id;
	std::wstring value;
	where w;
	DWORD e;
	int m;

	m = mapped(letter, w, value);
	set = m == 0 ? punset : m == 2 ? pblank : pset;
	if (m == -2) {
		base = toutf8(value);
		f.kind = pvalue;
		f.words.clear();
		f.relative = (char)towupper(value[0]);
		return nullptr;
	}
	if (m == 0 || m == 2) {
		fail(pgone, 0, f);
		return nullptr;
	}
	if (m < 0) {
		base = toutf8(value);
		f.kind = pvalue;
		f.words.clear();
		f.relative = 0;
		return nullptr;
	}
	base = toutf8(shown(joined(w)));
	if (!identity(w, id, e)) {
		fail(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? pgone : pinside, e, f);
		return nullptr;
	}
	return made(w);
}

pdir *
pdrive(char letter, bool oncwd, std::string &base, std::vector<std::string> &parts, pfail &f)
{
	where w;

	w.root = longprefix + std::wstring(1, (wchar_t)letter) + L":\\";
	if (oncwd && drivecwd(letter, w, f) < 0)
		return nullptr;
	toshow(w, base, parts);
	return made(w);
}

/* The name d listed as name (UTF-8), as the system spells it. */
static std::wstring
wideof(pdir *d, const std::string &name)
{
	for (const std::wstring &n : d->listed)
		if (toutf8(n) == name)
			return n;
	return fromutf8(name.data(), name.size());
}

pdir *
pinto(pdir *d, const std::string &name, pfail &)
{
	pdir *in = made(d->w);

	in->w.parts.push_back(wideof(d, name));
	in->start = false;
	return in;
}

int
pparent(pdir *d, pdir *&up, pfail &)
{
	if (d->w.parts.empty())
		return 0;
	up = made(d->w);
	up->w.parts.pop_back();
	up->start = false;
	return 1;
}

int
ptopdrive(pdir *top)
{
	return letterof(top->w);
}

/*
 * A directory that can't be listed fails with the reason, but a start
 * (a drive, the current directory) that is not there at all is gone.
 */
int
plist(pdir *d, std::vector<pname> &names, pfail &f)
{
	std::wstring pattern = joined(d->w);
	WIN32_FIND_DATAW fd;
	HANDLE h;
	DWORD e;

	names.clear();
	d->listed.clear();
	pattern += pattern.back() == L'\\' ? L"*" : L"\\*";
	h = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &fd, FindExSearchNameMatch, nullptr, 0);
	if (h == INVALID_HANDLE_VALUE) {
		e = GetLastError();
		if (e == ERROR_FILE_NOT_FOUND)
			return 0;
		return fail(e == ERROR_PATH_NOT_FOUND && d->start ? pgone : pinside,
		    e == ERROR_PATH_NOT_FOUND && d->start ? 0 : e, f);
	}
	do {
		if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
			continue;
		d->listed.push_back(fd.cFileName);
		names.push_back({ toutf8(fd.cFileName), toutf8(fd.cAlternateFileName) });
	} while (FindNextFileW(h, &fd));
	e = GetLastError();
	FindClose(h);
	if (e != ERROR_NO_MORE_FILES)
		return fail(pinside, e, f);
	return 0;
}

int
preach(pdir *, const std::string &, pfail &)
{
	return 0;
}

/* The directory of w, opened for its attributes only, as the system resolves its name. */
static HANDLE
opendir(const where &w, DWORD &e)
{
	HANDLE h;

	h = CreateFileW(joined(w).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE |
	    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		e = GetLastError();
	return h;
}

int
psame(pdir *a, pdir *b, pfail &f)
{
	HANDLE ha, hb = INVALID_HANDLE_VALUE;
	DWORD e = 0;
	int same = -1;

	ha = opendir(a->w, e);
	if (ha != INVALID_HANDLE_VALUE)
		hb = opendir(b->w, e);
	if (hb != INVALID_HANDLE_VALUE)
		same = winsame(ha, hb, e);
	if (ha != INVALID_HANDLE_VALUE)
		CloseHandle(ha);	/* opened for their attributes only: nothing to lose */
	if (hb != INVALID_HANDLE_VALUE)
		CloseHandle(hb);
	if (same < 0 && e == 0) {
		f.kind = pinside;
		f.words = winsamewords;
		return -1;
	}
	return same < 0 ? fail(pinside, e, f) : same;
}

void
pclose(pdir *d)
{
	delete d;
}

std::string
phost(const std::string &text)
{
	return toutf8(fromdos(text.data(), text.size()));
}

const char psep = '\\';

std::wstring
pfullname(pdir *d, const std::string &leaf)
{
	std::wstring name = joined(d->w);

	if (!leaf.empty())
		name += (name.back() == L'\\' ? L"" : L"\\") + wideof(d, leaf);
	return name;
}
