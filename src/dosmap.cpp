/*
 * From the board's DOS path text to a host file, the same rules on
 * every system; pathsys.h is what each system answers.
 *
 * The text is first read as DOS reads a path (dosparse).  Then its start
 * is found:
 *
 *	C:\BBS		the directory NAMECASE_DRIVE_C names; with no such
 *			variable, the system's own drive C: where it has
 *			drives (Windows), else not found
 *	C:BBS		the current directory, when drive C holds it; else,
 *			as DOS starts on a drive, its root (for the system's
 *			own drive, the current directory the system keeps)
 *	\BBS		the root of the drive that holds the current
 *			directory: the NAMECASE_DRIVE_ directory that holds
 *			it, the deepest if several do, else the top of the
 *			host's tree where that is a drive (Windows)
 *	BBS		the current directory
 *
 * Which drive holds the current directory is found by going up from it
 * by "..", directory by directory, until one is a drive's root: links in
 * a variable or on the way there are followed by the system, never read
 * as text.  A leading ".." never goes above a drive's root: such a path
 * is not found, and the hint says why.  Outside every mapped drive on a
 * system without drives there is no telling where the drive's root is,
 * so a leading ".." is not found either; on Windows it stops at the
 * root of the system's drive.
 *
 * The shell may have reached the current directory through a symbolic
 * link (pcwd's via): DOS would take ".." by name from the way it went,
 * the system takes it from the directory itself.  A text whose place
 * depends on where the current directory lies, a leading ".." or a
 * drive's current directory (C:DATA), is then not found, and the hint
 * says why; one that only descends from it, or starts at a root, is as
 * without the link.
 *
 * Then each component is looked up by listing its directory: every name
 * that equals it once ASCII letters are folded and closing dots dropped
 * is a candidate, whatever the spelling.  DOS upper-cases a name before
 * it looks and reads DATA. as DATA, and an emulator picks between DATA,
 * data and DATA. by rules of its own, so with more than one candidate
 * there is no telling which copy the board uses: the path is not found,
 * and nothing is opened.  A component of the form STEM~N.EXT may be a
 * short name too, the one a DOS emulator or Windows gives a long host
 * name (C:\PROGRA~1\BBS): each long name that DOSBox shortens to that
 * stem and extension, and each whose short name the system gives as the
 * component, is a candidate beside the name itself; so is each long name
 * DOSBox may shorten to that stem by a rule namecase does not know (one
 * with a character or a shape it has not been seen to shorten), which
 * is never opened.  The number DOSBox gives depends on the other names
 * in the directory, in an order of its own, so a long name is found only
 * as ~1, and only when it is the one candidate.  Each is opened relative
 * to the directory that listed it, so that the name listed is the name
 * opened, however deep.
 */
#include "dosmap.h"

#include "titlecase.h"

#include <algorithm>
#include <map>
#include <vector>

typedef std::vector<std::string> names;

/* A place on the way: its directory, and its name to show as a base and the names below it. */
struct spot {
	pdir *d;
	std::string base;
	names parts;
	char drive;		/* the drive whose variable's directory base is, or 0 */
};

/*
 * The text being mapped, as the board gives it and as DOS reads it, and
 * the DOS names of the directory its components start from, below the
 * root of its drive: their lengths, and whether each is known (a long
 * name counts at its longest short name).
 */
struct query {
	const char *text;
	dospath p;
	std::vector<long> from;
	bool exact;
};

typedef std::map<std::string, int> formcount;
static formcount forms(const std::vector<pname> &listed);
static std::string twinstem(const formcount &n, const std::string &name);

/* A name to show for name in the directory shown as dir. */
static std::string
pjoin(const std::string &dir, const std::string &name)
{
	if (!dir.empty() && dir.back() == psep)
		return dir + name;
	return dir + psep + name;
}

static void
drop(spot &s)
{
	if (s.d != nullptr)
		pclose(s.d);
	s.d = nullptr;
}

static std::string
shown(const spot &s)
{
	std::string n = s.base;

	for (const std::string &p : s.parts)
		n = pjoin(n, p);
	return n;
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

static std::string
drivevar(char letter)
{
	return std::string("NAMECASE_DRIVE_") + letter;
}

/*
 * A host name as DOS matches a name against it: ASCII letters folded and
 * a closing dot dropped, where what follows the first dot is short
 * enough for DOSBox to take the name as it is (DATA. is DATA, A.BC. is
 * A.BC; data.dir. and USER.LST. get a short name instead, and DATA.. is
 * no name at all).
 */
static std::string
dosform(const std::string &name)
{
	std::string f;
	size_t dot = name.find('.');

	for (char c : name)
		f += upcase(c);
	if (f.size() > 1 && f.back() == '.' && f[f.size() - 2] != '.' && name.size() - dot <= 4)
		f.pop_back();
	return f;
}

/* Whether a listed name is want as DOS matches names. */
static bool
samename(const std::string &listed, const std::string &want)
{
	std::string w;

	for (char c : want)
		w += upcase(c);
	return listed.find_first_not_of('.') != std::string::npos && dosform(listed) == w;
}

/* How many names of listed DOS matches each form against: two or more are twins. */

static formcount
forms(const std::vector<pname> &listed)
{
	formcount n;

	for (const pname &l : listed)
		n[dosform(l.name)]++;
	return n;
}

/* The line for f, a failure in the directory shown as dir, at its entry name. */
static void
failed(const std::string &dir, const std::string &name, const pfail &f, hintline &hint)
{
	hint.clear();
	if (f.kind == pgone && f.words.empty())
		return;
	if (f.kind == plink) {
		hint = { { hostname, pjoin(dir, name) },
			{ ownwords, ": " + f.words + "; namecase can't follow the link." } };
		return;
	}
	hint = { { hostname, f.kind == pnamed ? pjoin(dir, name) : dir },
		{ ownwords, ": " + f.words + "; namecase can't look inside it." } };
}

/* No place for text: its ".." goes above the root of its drive (0: the current one). */
static int
above(const query &q, char drive, hintline &hint)
{
	hint = abovewords(q.text, drive, q.p);
	return -1;
}

/*
 * No place for text, which starts from the current directory cwd: a ".."
 * from it or its drive's current directory.  The shell reached it by
 * via, through a symbolic link, and DOS takes ".." by name from there,
 * the system from the directory itself.
 */
static int
linked(const char *text, const std::string &via, const spot &cwd, hintline &hint)
{
	hint = { { boardtext, text }, { ownwords, ": the current directory was reached through a symbolic link (" },
		{ hostname, via }, { ownwords, " is " }, { hostname, shown(cwd) }, { ownwords, "), so where this "
			"leads is not sure; cd -P to it first, or name the path from the drive's root." } };
	return -1;
}

/* part as a line shows it: as the text spells it, and what DOS reads where that differs. */
static hintline
named(const std::string &spelled, const std::string &part)
{
	if (dosreadsso(spelled, part))
		return { { boardtext, spelled.back() == '.' ? spelled.substr(0, spelled.size() - 1) : spelled } };
	return { { boardtext, spelled }, { ownwords, " (" }, { boardtext, part }, { ownwords, " to DOS)" } };
}

static void
append(hintline &to, const hintline &more)
{
	to.insert(to.end(), more.begin(), more.end());
}

static void
ambiguous(const std::string &dir, const hintline &name, names &found, hintline &hint)
{
	std::sort(found.begin(), found.end());
	hint = { { ownwords, "More than one name matches " } };
	append(hint, name);
	append(hint, { { ownwords, " in " }, { hostname, dir }, { ownwords, ":" } });
	for (size_t i = 0; i < found.size(); i++) {
		hint.push_back({ ownwords, i == 0 ? " " : ", " });
		hint.push_back({ hostname, found[i] });
	}
	hint.push_back({ ownwords, ". Rename all but one; namecase will not guess." });
}

/* The line for drive letter's variable, whose value base names no directory an emulator mounts. */
static void
badvalue(char letter, const std::string &base, const pfail &f, hintline &hint)
{
	hint = { { ownwords, drivevar(letter) + " is \"" }, { hostname, base }, { ownwords, "\", " + f.words + "." } };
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

/* The digits of n. */
static long
digits(size_t n)
{
	long d = 1;

	for (; n >= 10; n /= 10)
		d++;
	return d;
}

/*
 * How long DOS names name, a directory that up lists, and whether that is
 * known: a name that fits 8.3 and has no twin is as long as it is; one
 * that DOSBox shortens to STEM~N.EXT is as long as that with N at most
 * the number of names it may number with that stem (DOSBox makes its own
 * short names, whatever the system's are).  Any other counts at the
 * longest short name, not known.
 */
static long
namelength(pdir *up, const std::string &name, bool &exact)
{
	std::vector<pname> listed;
	std::string stem, ext, s, e, twin;
	size_t rivals = 0;
	bool known = true;
	long own = dosnamelength(name, known);
	pfail f;

	if (plist(up, listed, f) < 0) {
		exact = false;
		return dosnamelength("", exact);
	}
	const formcount twins = forms(listed);
	twin = known ? twinstem(twins, name) : "";
	if (known && twin.empty())
		return own;
	if (!known && !dosboxshort(name, stem, ext)) {
		exact = false;
		return own;
	}
	if (!twin.empty()) {
		stem = twin;
		ext = name.find('.') == std::string::npos ? "" : name.substr(name.find('.') + 1);
	}
	for (const pname &l : listed)
		if ((dosboxshort(l.name, s, e) && s == stem) || dosboxmaybe(l.name, stem) || twinstem(twins, l.name) == stem)
			rivals++;
	if (rivals > 9 || !twin.empty())
		exact = false;	/* a number of two digits, or the twin's own name or a short one */
	return std::max(twin.empty() ? 0 : own, (long)stem.size() + 1 + digits(std::max(rivals, (size_t)1)) +
	    (ext.empty() ? 0 : 1 + (long)ext.size()));
}

/*
 * The DOS names of the directory of s, depth levels below its drive's
 * root, for the length of the path DOS makes: the last depth names shown,
 * each as long as DOS would name it in the directory above it.  A name
 * that can't be had (the system gave no name for the directory, or a
 * directory above can't be reached) counts at the longest a short name
 * can be.
 */
static void
dosnames(const spot &s, int depth, query &q)
{
	const size_t n = s.parts.size();
	pdir *d = s.d, *up = nullptr;
	bool exact = true, reach = true;
	pfail f;
	int k;

	q.from.assign((size_t)depth, 0);
	for (k = 0; k < depth; k++) {
		reach = reach && pparent(d, up, f) > 0;
		if (d != s.d)
			pclose(d);
		d = reach ? up : s.d;
		if (!reach || (size_t)k >= n) {
			exact = false;
			q.from[(size_t)(depth - 1 - k)] = dosnamelength("", exact);
		} else {
			q.from[(size_t)(depth - 1 - k)] = namelength(d, s.parts[n - 1 - (size_t)k], exact);
		}
	}
	if (d != s.d)
		pclose(d);
	q.exact = exact;
}

/* The line for drive letter, not mapped; blank: its variable is set to nothing. */
static void
notmapped(char letter, bool blank, hintline &hint)
{
	const std::string var = drivevar(letter);

	hint = { { ownwords, "Drive " + std::string(1, letter) + ": is not mapped to a host directory: " +
		(blank ? var + " is set to nothing; set it to the directory the emulator mounts as the drive" :
		"set " + var) + ", for example " + var + "=/srv/dos/drive_" + locase(letter) + " namecase" } };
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

/* The system's own drive has a current directory that can't be had, as f tells. */
static void
nocwd(char drive, const pfail &f, hintline &hint)
{
	const std::string d = std::string(1, drive) + ":";

	if (f.kind == pnocwd)
		hint = { { ownwords, "The current directory of drive " + d + " can't be had: " + f.words +
			"; namecase will not guess it." } };
	else	/* only Windows keeps a current directory for each drive */
		hint = { { ownwords, "Windows gives " }, { hostname, f.words },
			{ ownwords, " as the current directory of drive " + d + ", which is not a full "
				"name on that drive; namecase will not guess it." } };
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
static int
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

/* How a candidate was found. */
enum { byname, byrule, bymaybe };

/*
 * The names in listed that part may mean: its own name, ASCII letters
 * folded and a closing dot dropped; the names whose short name the system
 * gives as part (Windows numbers them when a name is made, and after
 * four hashes them: LONG~L40.FOL); and for a short name STEM~N.EXT, the
 * long names DOSBox shortens to STEM and EXT, and those it may shorten
 * to STEM by a rule namecase does not know (dosboxmaybe), or number as
 * one of two twins (twinstem).  how tells how
 * the last found was found.  rivals are the long names DOSBox shortens
 * to STEM with another extension: it numbers all the long names of one
 * stem together, so they may take the number part names.
 */
/*
 * Whether name, one that fits 8.3, has a twin in listed (another name
 * that differs only in case or a closing dot), and so may be given a
 * short name STEM~N by DOSBox, as the second of two twins is, whose stem
 * is its own cut to six characters: that stem, or "" for none.
 */
static std::string
twinstem(const formcount &n, const std::string &name)
{
	const std::string own = dosform(name);
	std::string stem;
	auto k = n.find(own);

	if (k == n.end() || k->second < 2)
		return "";
	for (char c : own.substr(0, std::min(own.find('.'), (size_t)6)))
		stem += c;
	return stem;
}

static names
candidates(const std::vector<pname> &listed, const std::string &part, int &how, names &rivals)
{
	const std::string want = phost(part);
	std::string stem, ext, s, e;
	bool isshort, own, alt, dosbox, maybe;
	names found;
	int n;

	isshort = shortpart(part, stem, n, ext);
	const formcount twins = isshort ? forms(listed) : formcount();
	for (const pname &l : listed) {
		own = samename(l.name, want);
		alt = !l.alt.empty() && samename(l.alt, want);
		dosbox = isshort && dosboxshort(l.name, s, e) && s == stem && e == ext;
		maybe = isshort && (dosboxmaybe(l.name, stem) || (!dosbox && twinstem(twins, l.name) == stem));
		if (own || alt || dosbox || maybe) {
			found.push_back(l.name);
			how = own || alt ? byname : dosbox ? byrule : bymaybe;
		} else if (isshort && dosboxshort(l.name, s, e) && s == stem) {
			rivals.push_back(l.name);
		}
	}
	return found;
}

/* The line for a short name whose one long name DOSBox would give another number. */
static void
notfirst(const std::string &dir, const hintline &shownas, const std::string &part, const std::string &name,
    hintline &hint)
{
	std::string stem, ext;
	int n;

	shortpart(part, stem, n, ext);
	hint = shownas;
	append(hint, { { ownwords, " in " }, { hostname, dir }, { ownwords, " could only be " },
		{ hostname, name }, { ownwords, ", which namecase takes only as " + stem + "~1" +
			(ext.empty() ? "" : "." + ext) + ": the number a DOS emulator gives depends on the "
			"other names; namecase will not guess." } });
}

/* The line for a short name whose one long name DOSBox may shorten so, or not. */
static void
notknown(const std::string &dir, const hintline &shownas, const std::string &name, hintline &hint)
{
	hint = shownas;
	append(hint, { { ownwords, " in " }, { hostname, dir }, { ownwords, " could only be " },
		{ hostname, name }, { ownwords, ", whose short name namecase can't tell; namecase will not guess." } });
}

/*
 * The names in listed, but found, that a host user would take spelled
 * for (its letters in any case, closing dots dropped), where DOS reads
 * it as another name: folders that are not the board's.
 */
static names
lookalikes(const std::vector<pname> &listed, const std::string &spelled, const std::string &part,
    const names &found)
{
	const std::string want = phost(spelled.size() > 1 && spelled.back() == '.' ? spelled.substr(0,
	    spelled.size() - 1) : spelled);
	names like;

	if (dosreadsso(spelled, part))
		return like;
	for (const pname &l : listed)
		if (samename(l.name, want) && std::find(found.begin(), found.end(), l.name) == found.end())
			like.push_back(l.name);
	std::sort(like.begin(), like.end());
	return like;
}

/* The line for a name that is not in the directory shown as dir; like are names a host user would take for it. */
static void
absent(const spot &s, const std::string &spelled, const std::string &part, const names &like, hintline &hint)
{
	hint.clear();
	if (!dosreadsso(spelled, part))
		hint = { { boardtext, spelled }, { ownwords, " is " }, { boardtext, part }, { ownwords, " to DOS, and " } };
	append(hint, { { boardtext, part }, { ownwords, " is not in " }, { hostname, shown(s) } });
	if (s.drive != 0 && s.parts.empty())
		hint.push_back({ ownwords, std::string(" (drive ") + s.drive + ":, " + drivevar(s.drive) + ")" });
	for (size_t i = 0; i < like.size(); i++) {
		hint.push_back({ ownwords, i == 0 ? "; " : ", " });
		hint.push_back({ hostname, pjoin(shown(s), like[i]) });
	}
	if (!like.empty())
		hint.push_back({ ownwords, like.size() == 1 ? " is not that name to DOS" : " are not that name to DOS" });
	hint.push_back({ ownwords, "." });
}

/* What the place says of a name DOS reads another way, found as name in the directory shown as s. */
static void
readother(const spot &s, const std::string &spelled, const std::string &part, const std::string &name,
    const names &like, dosplace &at)
{
	if (dosreadsso(spelled, part))
		return;
	at.notes.push_back({ { boardtext, spelled }, { ownwords, " is " }, { boardtext, part },
		{ ownwords, " to DOS: namecase reads " }, { hostname, pjoin(shown(s), name) }, { ownwords, "." } });
	for (const std::string &l : like)
		at.warnings.push_back({ { hostname, pjoin(shown(s), l) }, { ownwords, " is not the board's: DOS reads " },
			{ boardtext, spelled }, { ownwords, " as " }, { boardtext, part }, { ownwords, ", and namecase "
				"leaves that folder alone." } });
}

/*
 * Find part, as DOS reads the name the text spells as spelled, in the
 * directory of s: as the last component, its name as listed goes to
 * leaf; else s moves into it.  One name that part may mean is found, but
 * not a long name for STEM~N with N other than 1; with several, nothing
 * is.
 */
static int
lookup(spot &s, const std::string &part, const std::string &spelled, bool last, dosplace &at, hintline &hint)
{
	std::vector<pname> listed;
	int how = byname;
	names found, rivals, like;
	pfail f;
	pdir *d;
	std::string stem, ext;
	int n;

	if (plist(s.d, listed, f) < 0) {
		failed(shown(s), "", f, hint);
		return -1;
	}
	found = candidates(listed, part, how, rivals);
	if (found.size() == 1 && how == byrule && !rivals.empty())
		found.insert(found.end(), rivals.begin(), rivals.end());
	like = lookalikes(listed, spelled, part, found);
	if (found.empty())
		absent(s, spelled, part, like, hint);
	if (found.size() > 1)
		ambiguous(shown(s), named(spelled, part), found, hint);
	if (found.size() != 1)
		return -1;
	if (how == bymaybe) {
		notknown(shown(s), named(spelled, part), found[0], hint);
		return -1;
	}
	if (how == byrule && shortpart(part, stem, n, ext) && n != 1) {
		notfirst(shown(s), named(spelled, part), part, found[0], hint);
		return -1;
	}
	if (preach(s.d, found[0], f) < 0) {
		failed(shown(s), found[0], f, hint);
		return -1;
	}
	readother(s, spelled, part, found[0], like, at);
	if (last) {
		at.leaf = found[0];
		return 0;
	}
	d = pinto(s.d, found[0], f);
	if (d == nullptr) {
		failed(shown(s), found[0], f, hint);
		return -1;
	}
	pclose(s.d);
	s.d = d;
	s.parts.push_back(found[0]);
	return 0;
}

/* No place for the text: DOS makes a path too long of it (length characters from its drive's root). */
static int
toolong(const query &q, long length, hintline &hint)
{
	const std::string n = std::to_string(length), most = std::to_string(doslongest);

	hint = { { boardtext, q.text } };
	if (q.exact)
		hint.push_back({ ownwords, ": DOS makes a path of " + n + " characters of it from the root of its "
			"drive" + (q.from.empty() ? "" : ", the current directory included") + ", more than the " +
			most + " it takes, so DOS finds no such path." });
	else
		hint.push_back({ ownwords, ": DOS makes a path of up to " + n + " characters of it from the root "
			"of its drive, the current directory included (a long name counted at the longest short "
			"name, 12), more than the " + most + " it takes; namecase will not guess." });
	return -1;
}

int
dosmap(const char *text, dosplace &at, hintline &hint)
{
	query q;
	spot s = {};
	long length;
	size_t i;

	hint.clear();
	at.notes.clear();
	at.warnings.clear();
	q.text = text;
	dosparse(text, q.p);
	if (!q.p.refused.empty()) {
		hint = q.p.refused;
		return -1;
	}
	if (start(q, s, hint) < 0) {
		drop(s);
		return -1;
	}
	length = doslength(q.from, q.p.walk);
	if (length > doslongest) {
		drop(s);
		return toolong(q, length, hint);
	}
	at.leaf.clear();
	for (i = 0; i < q.p.parts.size(); i++)
		if (lookup(s, q.p.parts[i], q.p.spelled[i], i + 1 == q.p.parts.size(), at, hint) < 0) {
			drop(s);
			return -1;
		}
	at.dir = s.d;
	at.shown = at.leaf.empty() ? shown(s) : pjoin(shown(s), at.leaf);
	return 0;
}
