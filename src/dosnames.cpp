/*
 * The path mapper's names: a component of the text found among the names
 * its directory lists, as DOS matches them (ASCII letters folded, a
 * closing dot dropped, a short name STEM~N.EXT for a long one), and how
 * long DOS names the directories a text starts from, for the length of
 * the path it makes.
 */
#include "dosmapparts.h"

#include "dosmap.h"

#include "titlecase.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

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
typedef std::map<std::string, int> formcount;

static formcount
forms(const std::vector<pname> &listed)
{
	formcount n;

	for (const pname &l : listed)
		n[dosform(l.name)]++;
	return n;
}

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
void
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

/*
 * Find part, as DOS reads the name the text spells as spelled, in the
 * directory of s: as the last component, its name as listed goes to
 * leaf; else s moves into it.  One name that part may mean is found, but
 * not a long name for STEM~N with N other than 1; with several, nothing
 * is.
 */
int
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
