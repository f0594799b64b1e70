/*
 * Where the path mapper starts a text: the drives the NAMECASE_DRIVE_
 * variables map, the one that holds the current directory, the system's
 * own drives where it has them, and the text's leading ".." taken from
 * there, never above a drive's root.
 */
#include "dosmapparts.h"

#include <string>
#include <vector>

void
drop(spot &s)
{
	if (s.d != nullptr)
		pclose(s.d);
	s.d = nullptr;
}

/* s's name to show, up levels higher. */
static std::string
shownup(spot s, int up)
{
	for (; up > 0; up--)
		if (!s.parts.empty())
			s.parts.pop_back();
		else
			s.parts.push_back("..");
	return shown(s);
}

struct drive {
	char letter;
	spot root;
};

static void
dropall(std::vector<drive> &v)
{
	for (drive &m : v)
		drop(m.root);
	v.clear();
}

/*
 * The directories of the mapped drives (drive letter, or all when letter
 * is 0) that are there; -1 when one can't be looked at, so that there is
 * no telling which holds the current directory (hint says which).
 */
static int
mapped(char letter, std::vector<drive> &v, hintline &hint)
{
	drive m;
	pfail f;
	int set;
	char l;

	for (l = 'A'; l <= 'Z'; l++) {
		if (letter != 0 && l != letter)
			continue;
		m.letter = l;
		m.root.d = pvar(l, set, m.root.base, f);
		if (set != pset || (m.root.d == nullptr && f.kind == pgone))
			continue;	/* no such directory holds anything */
		if (m.root.d == nullptr && f.kind == pvalue) {
			badvalue(l, m.root.base, f, hint);
			dropall(v);
			return -1;
		}
		if (m.root.d == nullptr) {
			hint = { { ownwords, drivevar(l) + " names " }, { hostname, m.root.base },
				{ ownwords, ", which can't be looked at: " + f.words +
					"; namecase can't tell whether that drive holds the current directory." } };
			dropall(v);
			return -1;
		}
		v.push_back(m);
	}
	return 0;
}

/* The first of the drives v whose root d is: its index, -1 when none, -2 when that can't be told. */
static int
rootof(pdir *d, std::vector<drive> &v, pfail &f)
{
	size_t i;
	int same;
	pfail why;
	bool unsure = false;

	for (i = 0; i < v.size(); i++) {
		same = psame(d, v[i].root.d, why);
		if (same > 0)
			return (int)i;
		if (same < 0 && !unsure) {
			unsure = true;	/* unless another drive's root is surely it */
			f = why;
		}
	}
	return unsure ? -2 : -1;
}

/*
 * The mapped drive (drive letter, or any when letter is 0) that holds the
 * current directory cwd, the deepest if several do: going up from cwd,
 * the first directory that is a drive's root.  1 with its letter, its
 * root and how many levels below it cwd is, 0 when none does, -1 when
 * there is no telling (hint says why).
 */
static int
holder(char letter, const spot &cwd, char &which, spot &root, int &depth, hintline &hint)
{
	std::vector<drive> v;
	pdir *d = cwd.d, *up;
	pfail f;
	int k, i, rc = 0;

	if (mapped(letter, v, hint) < 0)
		return -1;
	for (k = 0; !v.empty(); k++) {
		i = rootof(d, v, f);
		if (i >= 0) {
			which = v[(size_t)i].letter;
			root = v[(size_t)i].root;
			root.drive = which;
			v[(size_t)i].root.d = nullptr;
			depth = k;
			rc = 1;
			break;
		}
		if (i == -2 || (i = pparent(d, up, f)) < 0) {
			hint = { { hostname, shownup(cwd, k) }, { ownwords, ": " + f.words + "; namecase can't "
				"tell whether a NAMECASE_DRIVE_ directory holds the current directory." } };
			rc = -1;
			break;
		}
		if (i == 0)
			break;
		if (d != cwd.d)
			pclose(d);
		d = up;
	}
	if (d != cwd.d)
		pclose(d);
	dropall(v);
	return rc;
}

/*
 * Take up levels from s, never above floor, the root of drive (nullptr:
 * the top of the host's tree, a drive's root where the system has
 * drives, else its own ".."): -1 when that would go above it, or a
 * directory on the way refuses (hint says so).
 */
static int
climb(spot &s, const query &q, pdir *floor, char drive, hintline &hint)
{
	pdir *d;
	pfail f;
	int i, r, top;

	for (i = 0; i < q.p.up; i++) {
		r = floor != nullptr ? psame(s.d, floor, f) : 0;
		if (r > 0)
			return above(q, drive, hint);
		if (r == 0)
			r = pparent(s.d, d, f);
		if (r < 0) {
			failed(shown(s), "", f, hint);
			return -1;
		}
		if (r > 0) {
			pclose(s.d);
			s.d = d;
			if (!s.parts.empty())
				s.parts.pop_back();
			else
				s.parts.push_back("..");
			continue;
		}
		top = ptopdrive(s.d);
		if (top >= 0)
			return above(q, floor != nullptr ? drive : (char)top, hint);
	}
	return 0;
}

/* s all the way up: the top of the host's tree. */
static int
totop(spot &s, hintline &hint)
{
	pdir *d;
	pfail f;
	int r;

	while ((r = pparent(s.d, d, f)) > 0) {
		pclose(s.d);
		s.d = d;
		if (!s.parts.empty())
			s.parts.pop_back();
	}
	if (r < 0)
		failed(shown(s), "", f, hint);
	return r;
}

/*
 * Whether the system's own drive letter, that holds the current
 * directory, is one its variable takes away: set to nothing (no drive at
 * all), or to a directory that does not hold the current directory (the
 * drive is that directory, not the system's).  Then a path from that
 * drive's root or above the current directory has no place (hint says
 * why).
 */
static bool
takenaway(char letter, const char *text, hintline &hint)
{
	std::string base;
	pfail f;
	int set;
	pdir *d = pvar(letter, set, base, f);

	if (d != nullptr)
		pclose(d);
	if (set == pblank) {
		notmapped(letter, true, hint);
		return true;
	}
	if (set != pset)
		return false;
	hint = { { boardtext, text }, { ownwords, " starts from the current directory's drive, " +
		std::string(1, letter) + ":, but " + drivevar(letter) + " maps that drive to " }, { hostname, base },
		{ ownwords, ", which does not hold the current directory: run namecase from the board's root "
		"below it." } };
	return true;
}

/* Where a text with drive letter q.p.drive starts. */
static int
drivestart(query &q, spot &s, hintline &hint)
{
	const dospath &p = q.p;
	spot cwd = {}, root = {};
	std::string via;
	pfail f;
	char which = 0;
	int held = 0, rc, depth = 0, set;

	s.d = pvar(p.drive, set, s.base, f);
	if (set != pset) {
		/* unset, the system's own drive where it has drives; set to nothing, no drive at all */
		f = { pgone, "" };
		s.d = set == punset ? pdrive(p.drive, p.oncwd, s.base, s.parts, f) : nullptr;
		if (s.d == nullptr && f.kind == pgone)
			notmapped(p.drive, set == pblank, hint);
		else if (s.d == nullptr)
			nocwd(p.drive, f, hint);
		if (s.d == nullptr)
			return -1;
		dosnames(s, p.oncwd ? (int)s.parts.size() : 0, q);
		return climb(s, q, nullptr, p.drive, hint);
	}
	if (s.d == nullptr && f.kind == pvalue) {
		badvalue(p.drive, s.base, f, hint);
		return -1;
	}
	if (s.d == nullptr) {
		failed(s.base, "", f, hint);
		return -1;
	}
	s.drive = p.drive;
	if (p.oncwd && (cwd.d = pcwd(cwd.base, cwd.parts, via, f)) != nullptr && !via.empty()) {
		linked(q.text, via, cwd, hint);
		drop(cwd);
		drop(s);
		return -1;
	}
	if (cwd.d != nullptr)
		held = holder(p.drive, cwd, which, root, depth, hint);
	if (held <= 0)
		drop(cwd);
	if (held < 0) {
		drop(s);
		return -1;
	}
	if (held > 0) {
		drop(s);
		s = cwd;
		dosnames(s, depth, q);
		rc = climb(s, q, root.d, p.drive, hint);
		drop(root);
		return rc;
	}
	return p.up > 0 ? above(q, p.drive, hint) : 0;
}

/*
 * Where the text's components start, its leading ".." taken: -1 when
 * there is no such place, or it would be above a drive's root (the hint
 * says so).  q.from then holds the DOS names of the current directory
 * where the path starts from there, below its drive's root; with no
 * drive that holds it (a system without drives, no variable for it), DOS
 * would start from a drive's root, as DOSBox's "mount c ." does, and
 * from is empty.
 */
int
start(query &q, spot &s, hintline &hint)
{
	const dospath &p = q.p;
	spot root = {};
	std::string via;
	pfail f;
	char which = 0;
	int held = 0, rc, top, depth = 0;

	q.from.clear();
	q.exact = true;
	if (p.drive != 0)
		return drivestart(q, s, hint);
	s.d = pcwd(s.base, s.parts, via, f);
	if (s.d == nullptr) {
		failed(".", "", f, hint);
		return -1;
	}
	/*
	 * A text that climbs from the current directory, or starts at the
	 * root of the drive that holds it, depends on where DOS would say the
	 * current directory is: not sure when the shell came by a link.
	 */
	if ((p.up > 0 || p.rooted) && !via.empty())
		return linked(q.text, via, s, hint);
	/*
	 * Which drive holds the current directory tells where a text that
	 * begins at a root or climbs leads, and how long a path DOS makes of
	 * one from the current directory.  For a text that does neither, any
	 * answer gives the same place: where there is no telling, its length
	 * is counted from the current directory as a drive's root.
	 */
	held = holder(0, s, which, root, depth, hint);
	if (held < 0 && !p.rooted && p.up == 0) {
		hint.clear();
		held = 0;
	}
	if (held < 0)
		return -1;
	if (held > 0 && p.rooted) {
		drop(s);
		s = root;
		return p.up > 0 ? above(q, which, hint) : 0;
	}
	if (held > 0) {
		dosnames(s, depth, q);
		rc = climb(s, q, root.d, which, hint);
		drop(root);
		return rc;
	}
	if (!p.rooted) {
		top = ptopdrive(s.d);
		if (top > 0 && p.up > 0 && takenaway((char)top, q.text, hint))
			return -1;
		if (top < 0 && p.up > 0) {
			hint = { { boardtext, q.text }, { ownwords, " climbs from the current directory, but no "
				"NAMECASE_DRIVE_ variable names a directory that holds it, so where DOS stops is not "
				"known: set one, for example NAMECASE_DRIVE_C=/srv/dos/drive_c namecase" } };
			return -1;
		}
		/* where the system has drives, its name for the current directory starts at one's root */
		dosnames(s, top >= 0 ? (int)s.parts.size() : 0, q);
		return climb(s, q, nullptr, 0, hint);
	}
	top = ptopdrive(s.d);
	if (top < 0) {
		hint = { { boardtext, q.text }, { ownwords, " begins at the root of the current drive, but no "
			"NAMECASE_DRIVE_ variable names a directory that holds the current directory: "
			"set one, for example NAMECASE_DRIVE_C=/srv/dos/drive_c namecase" } };
		return -1;
	}
	if (top > 0 && takenaway((char)top, q.text, hint))
		return -1;
	if (totop(s, hint) < 0)
		return -1;
	return p.up > 0 ? above(q, (char)top, hint) : 0;
}
