/*
 * From the board's DOS path text to a Windows file name.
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
 * A drive letter is that real drive, unless NAMECASE_DRIVE_C (for C:)
 * names the directory that stands for it, as for a board kept in a
 * folder that a DOS emulator mounts; C:BBS is from the drive's current
 * directory, and when the system can't give that as a full name on the
 * drive, the path is not found.  A text that begins with a separator is
 * from the root of the current DOS drive: the mapped drive that holds
 * the current directory when one does (the deepest), else the drive of
 * the current directory.  Any other text is from the current directory.
 * '..' never goes above a drive's root (see start below).
 *
 * Each component is found by listing its directory for the names that
 * equal it when ASCII letters are folded and closing dots dropped.  One
 * is used, whatever its spelling.  None is not found, and so are several
 * (DATA and data, in a directory that tells case apart, as Wine's Z: or
 * a share can; DATA and DATA.): opening either could change the wrong
 * user files.
 */
#include "winpath.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

#include <windows.h>

#include "dospath.h"
#include "glyphs.h"

enum {
	drives = 26,
	namemax = 32767,	/* UTF-16 units a \\?\ name can hold: Wine answers
				   nonsense into a buffer of 32,768 */
	wordsmax = 512,		/* UTF-16 units of the system's words for an error */
};

static const wchar_t longprefix[] = L"\\\\?\\";
static const wchar_t uncprefix[] = L"\\\\?\\UNC\\";

/* A full name as a root (\\?\C:\, \\?\UNC\server\share\) and the components under it. */
struct where {
	std::wstring root;
	std::vector<std::wstring> parts;
};

/*
 * The UTF-16 glyph of each byte in code page 437.  Every glyph lies in
 * the Basic Multilingual Plane: one UTF-16 unit, converted without its
 * NUL (a count of -1 would ask for room for the NUL too).
 */
static const wchar_t *
glyphs(void)
{
	static wchar_t glyph[256];
	int c;

	if (glyph['A'] == 0)
		for (c = 0; c < 256; c++)
			if (MultiByteToWideChar(CP_UTF8, 0, cp437[c], (int)strlen(cp437[c]), &glyph[c], 1) != 1)
				glyph[c] = L'?';
	return glyph;
}

std::wstring
fromdos(const char *text, size_t n)
{
	const wchar_t *glyph = glyphs();
	std::wstring w;
	size_t i;

	for (i = 0; i < n; i++)
		w += glyph[(unsigned char)text[i]];
	return w;
}

std::string
todos(const std::wstring &w)
{
	const wchar_t *glyph = glyphs();
	std::string s;
	int c;

	for (wchar_t ch : w) {
		if (ch >= 0x20 && ch < 0x7f) {
			s += (char)ch;
			continue;
		}
		for (c = 1; c < 256 && glyph[c] != ch; c++)
			;
		s += c < 256 ? (char)c : '?';
	}
	return s;
}

std::string
toutf8(const std::wstring &w)
{
	std::string s;
	int n;

	n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
	if (n <= 0)
		return s;
	s.resize((size_t)n);
	WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, nullptr, nullptr);
	return s;
}

std::wstring
fromutf8(const char *text, size_t n)
{
	std::wstring w;
	int k;

	k = MultiByteToWideChar(CP_UTF8, 0, text, (int)n, nullptr, 0);
	if (k <= 0)
		return w;
	w.resize((size_t)k);
	MultiByteToWideChar(CP_UTF8, 0, text, (int)n, &w[0], k);
	return w;
}

std::string
syswords(unsigned long e)
{
	wchar_t buf[wordsmax];
	char num[32];
	DWORD n;

	n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
	    FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, e, 0, buf, wordsmax, nullptr);
	while (n > 0 && (buf[n - 1] == L' ' || buf[n - 1] == L'\r' || buf[n - 1] == L'\n' ||
	    buf[n - 1] == L'.'))
		n--;
	if (n == 0) {
		snprintf(num, sizeof num, "error %lu", e);
		return num;
	}
	return toutf8(std::wstring(buf, n));
}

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

/* Whether a name a directory lists is want once its closing dots are dropped, as DOS drops them. */
static bool
samename(const std::wstring &listed, const std::wstring &want)
{
	size_t n = listed.find_last_not_of(L'.');

	return n != std::wstring::npos && sameletters(listed.substr(0, n + 1), want);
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
 * The directory of w as the system resolves it, links and all, or w as
 * it is when the system can't be trusted with its name.
 */
static bool
resolved(const where &w, where &r)
{
	std::wstring final;
	HANDLE h;
	bool ok = true;

	h = CreateFileW(joined(w).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE |
	    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	if (finalname(h, joined(w), final))
		ok = split(final, r);
	else
		r = w;
	CloseHandle(h);
	return ok;
}

/*
 * The directory that NAMECASE_DRIVE_<drive> names: 1, 0 when it is not
 * set, -1 when it is no name.  It is a directory, so it is made full with
 * a closing separator: D:\dosbox\CON is a folder, not the console.
 */
static int
mapped(char drive, where &w)
{
	wchar_t var[] = L"NAMECASE_DRIVE_?";
	std::vector<wchar_t> buf(namemax);
	std::wstring dir;
	DWORD n;

	var[wcslen(var) - 1] = (wchar_t)drive;
	n = GetEnvironmentVariableW(var, buf.data(), namemax);
	if (n == 0 || n >= namemax)
		return 0;
	dir.assign(buf.data(), n);
	if (dir.back() != L'\\' && dir.back() != L'/' && dir.back() != L':')
		dir += L'\\';
	return fullpath(dir, w) ? 1 : -1;
}

/* Whether the components of inner begin with those of outer, on the same root. */
static bool
within(const where &inner, const where &outer)
{
	size_t i;

	if (!sameletters(inner.root, outer.root) || inner.parts.size() < outer.parts.size())
		return false;
	for (i = 0; i < outer.parts.size(); i++)
		if (inner.parts[i] != outer.parts[i])
			return false;
	return true;
}

/*
 * The mapped drive (drive letter, or any when letter is 0) that holds the
 * resolved directory dir, the deepest when several do, compared as the
 * system resolves each drive's directory: which is its letter, at is dir
 * as seen from that drive, its root as the variable names it and the
 * components of dir below, the first floor of them the drive's root.  1
 * when one holds it, 0 when none does, -1 when a drive's directory can't
 * be resolved, so that there is no telling (hint says which).
 */
static int
holder(char letter, const where &dir, char &which, where &at, size_t &floor, hintline &hint)
{
	where named, real;
	size_t depth = 0;
	bool found = false;
	DWORD e;
	int d;

	for (d = 0; d < drives; d++) {
		if (letter != 0 && letter != 'A' + d)
			continue;
		if (mapped((char)('A' + d), named) <= 0)
			continue;
		if (!resolved(named, real)) {
			e = GetLastError();
			if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
				continue;	/* no such directory holds anything */
			hint = { { ownwords, "NAMECASE_DRIVE_" + std::string(1, (char)('A' + d)) + " names " },
				{ hostname, toutf8(shown(joined(named))) },
				{ ownwords, ", which can't be looked at: " + syswords(e) +
					"; namecase can't tell whether that drive holds the current directory." } };
			return -1;
		}
		if (!within(dir, real) || (found && real.parts.size() <= depth))
			continue;
		found = true;
		depth = real.parts.size();
		which = (char)('A' + d);
		floor = named.parts.size();
		at = named;
		at.parts.insert(at.parts.end(), dir.parts.begin() + (long)real.parts.size(), dir.parts.end());
	}
	return found ? 1 : 0;
}

/*
 * w less up components; -1 when that would take away any of the first
 * floor, with the hint for text, whose drive is drive (0: not known).
 */
static int
climb(where &w, size_t floor, int up, const char *text, char drive, hintline &hint)
{
	if (w.parts.size() < floor + (size_t)up) {
		hint = { { boardtext, text }, { ownwords, abovewords(drive) } };
		return -1;
	}
	w.parts.resize(w.parts.size() - (size_t)up);
	return 0;
}

/* The letter of a root such as \\?\C:\, or 0 (a share). */
static char
letterof(const where &w)
{
	const std::wstring r = shown(w.root);

	return r.size() >= 2 && r[1] == L':' && iswalpha(r[0]) ? (char)towupper(r[0]) : 0;
}

static void
cantlist(const where &w, DWORD e, hintline &hint)
{
	hint = { { hostname, toutf8(shown(joined(w))) },
		{ ownwords, ": " + syswords(e) + "; namecase can't look inside it." } };
}

static void
ambiguous(const where &w, const std::string &part, std::vector<std::wstring> &found, hintline &hint)
{
	size_t i;

	std::sort(found.begin(), found.end());
	hint = { { ownwords, "More than one name matches " }, { boardtext, part }, { ownwords, " in " },
		{ hostname, toutf8(shown(joined(w))) }, { ownwords, ":" } };
	for (i = 0; i < found.size(); i++) {
		hint.push_back({ ownwords, i == 0 ? " " : ", " });
		hint.push_back({ hostname, toutf8(found[i]) });
	}
	hint.push_back({ ownwords, ". Rename all but one; namecase will not guess." });
}

/*
 * Find part in the directory of w and add it to w as it is spelled there.
 * A directory that can't be listed is named with the reason, but for a
 * start (a drive, the current directory) that is not there at all.
 */
static int
lookup(where &w, const std::string &part, bool start, hintline &hint)
{
	std::vector<std::wstring> found;
	const std::wstring want = fromdos(part.data(), part.size());
	std::wstring pattern = joined(w);
	WIN32_FIND_DATAW fd;
	HANDLE f;
	DWORD e;

	pattern += pattern.back() == L'\\' ? L"*" : L"\\*";
	f = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
	if (f == INVALID_HANDLE_VALUE) {
		e = GetLastError();
		if (e != ERROR_FILE_NOT_FOUND && (e != ERROR_PATH_NOT_FOUND || !start))
			cantlist(w, e, hint);
		return -1;
	}
	do
		if (samename(fd.cFileName, want))
			found.push_back(fd.cFileName);
	while (FindNextFileW(f, &fd));
	e = GetLastError();
	FindClose(f);
	if (e != ERROR_NO_MORE_FILES) {
		cantlist(w, e, hint);
		return -1;
	}
	if (found.size() == 1) {
		w.parts.push_back(found[0]);
		return 0;
	}
	if (found.size() > 1)
		ambiguous(w, part, found, hint);
	return -1;
}

/*
 * The current directory of drive, whose root w holds: the current
 * directory when it is on that drive, else the one the system keeps for
 * the drive (the =C: variable), which must be a full name on it.  Any
 * other answer is a failure, never the drive's root or another directory.
 */
static int
drivecwd(char drive, where &w, hintline &hint)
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
		hint = { { ownwords, "The current directory of drive " + d + " can't be had: " +
			syswords(n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE) +
			"; namecase will not guess it." } };
		return -1;
	}
	answer.assign(buf.data(), n);
	if (!split(answer, cwd) || !sameletters(cwd.root, w.root)) {
		hint = { { ownwords, "Windows gives " }, { hostname, toutf8(answer) },
			{ ownwords, " as the current directory of drive " + d + ", which is not a full "
				"name on that drive; namecase will not guess it." } };
		return -1;
	}
	w = cwd;
	return 0;
}

/*
 * Where the components of p begin, its leading ".." taken:
 *
 *	C:\BBS		the directory NAMECASE_DRIVE_C names, else the root of C:
 *	C:BBS		the drive's current directory: for a mapped drive the
 *			current directory when the drive holds it, else its
 *			root; for a real drive the one the system keeps
 *	\BBS		the root of the mapped drive that holds the current
 *			directory, else that of the current directory's drive
 *	BBS		the current directory
 */
static int
start(const dospath &p, const char *text, where &w, hintline &hint)
{
	where cwd, real, at;
	size_t floor = 0;
	bool ondrive;
	char which = 0;
	int m, held;

	if (p.drive != 0) {
		m = mapped(p.drive, w);
		if (m < 0)
			return -1;
		if (m > 0) {
			floor = w.parts.size();
			held = p.oncwd && current(cwd) && resolved(cwd, real) ?
			    holder(p.drive, real, which, at, floor, hint) : 0;
			if (held < 0)
				return -1;
			if (held > 0)
				w = at;
		} else {
			w.root = longprefix + std::wstring(1, (wchar_t)p.drive) + L":\\";
			w.parts.clear();
			if (p.oncwd && drivecwd(p.drive, w, hint) < 0)
				return -1;
		}
		return climb(w, floor, p.up, text, p.drive, hint);
	}
	if (!current(cwd))
		return -1;
	/*
	 * Which drive holds the current directory matters to a text that
	 * begins at a root or climbs; for one that does neither, any answer
	 * gives the same place.
	 */
	held = resolved(cwd, real) ? holder(0, real, which, at, floor, hint) : 0;
	if (held < 0 && (p.rooted || p.up > 0))
		return -1;
	hint.clear();
	ondrive = held > 0;
	if (!ondrive)
		which = letterof(cwd);
	if (p.rooted) {
		if (ondrive) {
			w = at;
			w.parts.resize(floor);
		} else {
			w.root = cwd.root;
			w.parts.clear();
		}
		return climb(w, w.parts.size(), p.up, text, which, hint);
	}
	w = ondrive ? at : cwd;
	return climb(w, ondrive ? floor : 0, p.up, text, which, hint);
}

int
winpath(const char *text, std::wstring &name, hintline &hint)
{
	dospath p;
	where w;
	size_t i;

	hint.clear();
	dosparse(text, p);
	if (start(p, text, w, hint) < 0)
		return -1;
	for (i = 0; i < p.parts.size(); i++)
		if (lookup(w, p.parts[i], i == 0, hint) < 0)
			return -1;
	name = joined(w);
	return 0;
}
