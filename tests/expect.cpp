#include "expect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "records.h"

static bool
letter(unsigned char c, char lo, char hi)
{
	return c >= (unsigned char)lo && c <= (unsigned char)hi;
}

std::string
refcase(const char *p)
{
	std::string s(p, strnlen(p, namesize));
	bool start = true;

	for (char &c : s) {
		if (start && letter((unsigned char)c, 'a', 'z'))
			c = (char)(c - 32);
		else if (!start && letter((unsigned char)c, 'A', 'Z'))
			c = (char)(c + 32);
		start = c == ' ';
	}
	return s;
}

bool
haslower(const char *p)
{
	size_t i;

	for (i = 0; i < (size_t)namesize && p[i] != '\0'; i++)
		if (letter((unsigned char)p[i], 'a', 'z'))
			return true;
	return false;
}

bool
kept(const std::vector<std::string> &keep, const char *p)
{
	return std::find(keep.begin(), keep.end(), std::string(p, strnlen(p, namesize))) != keep.end();
}

/* The handle in the name field at p. */
static std::string
handle(const char *p)
{
	return std::string(p, strnlen(p, namesize));
}

/* Whether record n of lst is an active user's. */
static bool
active(const std::string &lst, size_t n)
{
	return !(lst[n * userrecsize + userinact] & inactive);
}

/* For each user number below users (and below 65536, which an entry can hold), its first entry in idx, or -1. */
static std::vector<long>
firstentries(const std::string &idx, size_t users)
{
	std::vector<long> first(std::min(users, (size_t)65536), -1);
	size_t k;

	for (k = 0; (k + 1) * smalrecsize <= idx.size(); k++) {
		const unsigned char *x = (const unsigned char *)idx.data() + k * smalrecsize;
		const size_t number = (size_t)(x[smalnumber] | x[smalnumber + 1] << 8);

		if (number < first.size() && first[number] < 0)
			first[number] = (long)k;
	}
	return first;
}

/* The first of keep's lines that names handle h, or -1. */
static long
naming(const std::vector<keepname> &keep, const std::string &h)
{
	for (size_t i = 0; i < keep.size(); i++)
		if (keep[i].name == h)
			return (long)i;
	return -1;
}

std::vector<long>
keptusers(const std::string &lst, const std::string &idx, const std::vector<keepname> &keep)
{
	const size_t users = lst.size() / userrecsize;
	const std::vector<long> first = firstentries(idx, users);
	std::vector<long> by(users, -1);
	size_t n;

	for (n = 1; n < users; n++) {
		if (!active(lst, n))
			continue;
		by[n] = naming(keep, handle(lst.data() + n * userrecsize));
		if (by[n] < 0 && n < first.size() && first[n] >= 0)
			by[n] = naming(keep, handle(idx.data() + first[n] * smalrecsize));
	}
	return by;
}

/* The handles of the active users of lst, and the texts of their first entries in idx: what a line may name. */
static std::set<std::string>
nameable(const std::string &lst, const std::string &idx)
{
	const size_t users = lst.size() / userrecsize;
	const std::vector<long> first = firstentries(idx, users);
	std::set<std::string> names;
	size_t n;

	for (n = 1; n < users; n++) {
		if (!active(lst, n))
			continue;
		names.insert(handle(lst.data() + n * userrecsize));
		if (n < first.size() && first[n] >= 0)
			names.insert(handle(idx.data() + first[n] * smalrecsize));
	}
	return names;
}

/*
 * Whether line k, read as glyphs, has bytes that are an active user's
 * handle in lst which no line of keep names as it is: which user was
 * meant can't be told.
 */
static bool
doubtful(const std::string &lst, const std::vector<keepname> &keep, const keepname &k)
{
	size_t n;

	if (k.bytes.empty())
		return false;
	for (const keepname &o : keep)
		if (o.name == k.bytes)
			return false;
	for (n = 1; (n + 1) * userrecsize <= lst.size(); n++)
		if (active(lst, n) && handle(lst.data() + n * userrecsize) == k.bytes)
			return true;
	return false;
}

std::string
keepwarnings(const std::string &lst, const std::string &idx, const std::vector<keepname> &keep)
{
	const std::set<std::string> names = nameable(lst, idx);
	std::string s;

	for (const keepname &k : keep)
		if (names.count(k.name) == 0 && !doubtful(lst, keep, k))
			s += "Warning: --keep line " + std::to_string(k.line) + " names no active user's handle" +
			    (!k.name.empty() && k.name.back() == ' ' ? " (it ends in a space)" : "") + ": " + k.name + "\r\n";
	return s;
}

std::string
keepdoubts(const std::string &lst, const std::string &idx, const std::vector<keepname> &keep, bool warns)
{
	const std::set<std::string> names = nameable(lst, idx);
	std::string s;

	for (const keepname &k : keep) {
		if (!doubtful(lst, keep, k))
			continue;
		s += std::string(warns ? "Warning: " : "") + "--keep line " + std::to_string(k.line);
		if (names.count(k.name) > 0)
			s += " names two active users' handles: " + k.name + " (the glyphs it spells) and ";
		else
			s += " spells " + k.name + ", which is no active user's handle, in glyphs whose bytes are the handle ";
		s += k.bytes + " (its bytes); namecase will not guess: give the one you mean as the glyphs a preview "
		    "shows for it on a UTF-8 terminal.\r\n";
	}
	return s;
}

expected
expectrun(const std::string &lst, const std::string &idx, bool upperonly, const std::vector<keepname> &keep)
{
	expected e = { lst, idx, keepwarnings(lst, idx, keep), upperonly, keptusers(lst, idx, keep), false };
	const size_t users = lst.size() / userrecsize;
	const std::vector<long> first = firstentries(idx, users);
	const std::string doubts = keepdoubts(lst, idx, keep, false);
	size_t n;
	char line[160];

	if (!doubts.empty()) {
		e.out += doubts + stoppedbefore;
		e.stops = true;
		return e;
	}
	for (n = 1; n < users; n++) {
		const char *r = lst.data() + n * userrecsize;

		if (!active(lst, n) || (upperonly && haslower(r)) || e.keptby[n] >= 0)
			continue;
		e.out += "Processing: " + handle(r) + "\r\n";
		std::string t = refcase(r);
		e.lst.replace(n * userrecsize, t.size(), t);
		if (n >= first.size() || first[n] < 0) {
			snprintf(line, sizeof line,
			    "No USER.IDX entry for user %zu; the index is left alone for that user.\r\n", n);
			e.out += line;
			continue;
		}
		t = refcase(idx.data() + first[n] * smalrecsize);
		e.idx.replace((size_t)first[n] * smalrecsize, t.size(), t);
	}
	if (users > 0 && lst.size() % userrecsize != 0) {
		snprintf(line, sizeof line,
		    "USER.LST ends in a partial record of %zu bytes (record %zu); it was left alone.\r\n",
		    lst.size() % userrecsize, users);
		e.out += line;
	}
	return e;
}

bool
mayfollow(const std::string &before, const std::string &after, size_t recsize, size_t first,
    std::string &why)
{
	size_t i, r, at;

	if (before.size() != after.size()) {
		why = "size " + std::to_string(before.size()) + " became " + std::to_string(after.size());
		return false;
	}
	for (i = 0; i < before.size(); i++) {
		if (before[i] == after[i])
			continue;
		r = i / recsize;
		at = i % recsize;
		if (r < first || (r + 1) * recsize > before.size() || at >= (size_t)namesize) {
			why = "byte " + std::to_string(i) + " changed outside a name field";
			return false;
		}
		std::string t = refcase(before.data() + r * recsize);
		if (at >= t.size() || after[i] != t[at]) {
			why = "byte " + std::to_string(i) + " is not the title-cased name's";
			return false;
		}
	}
	return true;
}

static bool
endswith(const std::string &s, const std::string &tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), std::string::npos, tail) == 0;
}

bool
toldtrue(const std::string &own, const std::string &lst, const std::string &idx, const std::string &gotlst,
    const std::string &gotidx, const expected &e, std::string &why)
{
	size_t shown = 0, p, n;

	if (endswith(own, stoppedbefore)) {
		why = "a file was written before the run said it stopped";
		return gotlst == lst && gotidx == idx;
	}
	if (endswith(own, stoppedinindex)) {
		why = "USER.LST was written, though the run said it was not";
		return gotlst == lst;
	}
	if (!endswith(own, stopped))
		return true;
	if (gotidx != e.idx) {
		why = "an entry is not converted";
		return false;
	}
	for (p = 0; (p = own.find("Processing: ", p)) != std::string::npos; p++)
		shown++;
	for (n = 1; (n + 1) * userrecsize <= lst.size() && shown > 1; n++) {
		const char *r = lst.data() + n * userrecsize;

		if ((r[userinact] & inactive) || (e.upperonly && haslower(r)) || (n < e.keptby.size() && e.keptby[n] >= 0))
			continue;
		if (gotlst.compare(n * userrecsize, namesize, e.lst, n * userrecsize, namesize) != 0) {
			why = "record " + std::to_string(n) + " was shown but is not converted";
			return false;
		}
		shown--;
	}
	return true;
}

bool
flattened(const std::string &handle)
{
	const std::string t = refcase(handle.c_str());
	size_t i;

	if (!haslower(handle.c_str()))
		return false;
	for (i = 0; i < handle.size(); i++)
		if (letter((unsigned char)handle[i], 'A', 'Z') && t[i] != handle[i])
			return true;
	return false;
}

/* The capitals of code page 437 from 0x80 up: Ç Ä Å É Æ Ö Ü Ñ, and the Greek Γ Σ Φ Θ Ω. */
static bool
highcapital(unsigned char c)
{
	static const std::string caps = "\x80\x8e\x8f\x90\x92\x99\x9a\xa5\xe2\xe4\xe8\xe9\xea";

	return caps.find((char)c) != std::string::npos;
}

bool
stranded(const std::string &handle)
{
	const std::string t = refcase(handle.c_str());
	size_t start, end, i;

	for (start = 0; start < handle.size(); start = end + 1) {
		bool high = false, lowered = false;

		end = std::min(handle.find(' ', start), handle.size());
		for (i = start; i < end; i++) {
			high = high || (i > start && highcapital((unsigned char)handle[i]));
			lowered = lowered || (letter((unsigned char)handle[i], 'A', 'Z') && t[i] != handle[i]);
		}
		if (high && lowered)
			return true;
	}
	return false;
}

std::string
caseloss(const std::vector<change> &changes)
{
	const struct {
		bool (*is)(const std::string &);
		const char *one, *many;
	} kinds[] = {
		{ flattened, " handle in mixed case would lose its capitals:\r\n",
		    " handles in mixed case would lose their capitals:\r\n" },
		{ stranded, " handle would keep capitals from 0x80 up beside letters made lower case:\r\n",
		    " handles would keep capitals from 0x80 up beside letters made lower case:\r\n" },
	};
	std::string s;

	for (const auto &k : kinds) {
		std::vector<const change *> these;

		for (const change &c : changes)
			if (k.is(c.was))
				these.push_back(&c);
		if (these.empty())
			continue;
		s += std::to_string(these.size()) + (these.size() == 1 ? k.one : k.many);
		for (size_t i = 0; i < these.size() && i < 5; i++)
			s += "  User " + std::to_string(these[i]->user) + ": " + these[i]->was + " -> " + these[i]->now + "\r\n";
		if (these.size() > 5)
			s += "  and " + std::to_string(these.size() - 5) + " more\r\n";
	}
	if (!s.empty())
		s += "-u leaves a handle that holds a lower-case letter as it is; --keep FILE leaves\r\n"
		     "any handle listed in FILE as it is.\r\n";
	return s;
}

/* What a copy's handle and the file's at the same place tell. */
enum { nohandle, asitwas, converted, otherhandle, recased };

/* A byte with the ASCII letters in upper case, as the case rule knows them. */
static unsigned char
capital(unsigned char c)
{
	return letter(c, 'a', 'z') ? (unsigned char)(c - 32) : c;
}

/*
 * Whether is is what the case rule makes of was, or was, or a write of
 * one over the other cut short: the first k bytes the one's and the
 * rest the other's, for some k.
 */
bool
madefrom(const std::string &was, const std::string &is)
{
	return cutfrom(was, is, true) || cutfrom(was, is, false);
}

bool
cutfrom(const std::string &was, const std::string &is, bool conversion)
{
	const std::string made = refcase(was.c_str());
	size_t k;

	if (is.size() != was.size())
		return false;
	for (k = 0; k <= was.size(); k++)
		if (is == (conversion ? made.substr(0, k) + was.substr(k) : was.substr(0, k) + made.substr(k)))
			return true;
	return false;
}

static int
judged(const std::string &was, const std::string &is)
{
	size_t i;

	if (was.empty() && is.empty())
		return nohandle;
	if (was.size() != is.size())
		return otherhandle;
	if (was == is)
		return asitwas;
	if (madefrom(was, is))
		return converted;
	for (i = 0; i < was.size(); i++)
		if (capital((unsigned char)was[i]) != capital((unsigned char)is[i]))
			return otherhandle;
	return recased;
}

bool
maybecopy(const std::string &file, const std::string &copy, bool list)
{
	const size_t size = list ? userrecsize : smalrecsize;
	std::vector<int> seen;
	size_t n;

	if (copy.size() > file.size())
		return false;
	if (list) {
		if (copy.size() < 2 * size && file.size() >= 2 * size)
			return false;
		for (n = 1; (n + 1) * size <= copy.size(); n++)
			seen.push_back(judged(handle(copy.data() + n * size), handle(file.data() + n * size)));
	} else {
		if (copy.size() < size && file.size() >= size)
			return false;
		std::map<unsigned, size_t> was, is;	/* each user number's first entry in each */

		for (n = 0; (n + 1) * size <= copy.size(); n++)
			was.emplace(gbit16((const unsigned char *)copy.data() + n * size + smalnumber), n);
		for (n = 0; (n + 1) * size <= file.size(); n++)
			is.emplace(gbit16((const unsigned char *)file.data() + n * size + smalnumber), n);
		for (const auto &c : was)
			if (is.count(c.first) > 0)
				seen.push_back(judged(handle(copy.data() + c.second * size),
				    handle(file.data() + is[c.first] * size)));
	}
	const long handles = (long)seen.size() - std::count(seen.begin(), seen.end(), (int)nohandle);
	const long matched = std::count(seen.begin(), seen.end(), (int)asitwas) +
	    std::count(seen.begin(), seen.end(), (int)converted);

	/* a handle recased since is the operator's, and its user is left: it counts as one not matched */
	return matched * 2 >= handles;
}

/*
 * A part of a user, record or entry, against the copy's: holding its
 * handle, its title case, the one up to a place and the other from there
 * (split), or another.
 */
enum { same, made, split, other };

static int
partof(const std::string &now, const std::string &was)
{
	return now == was ? same : now == refcase(was.c_str()) ? made : madefrom(was, now) ? split : other;
}

restored
expectrestore(const std::string &lst, const std::string &idx, const std::string &copylst, const std::string &copyidx,
    const std::vector<keepname> *only)
{
	restored e = { maybecopy(lst, copylst, true) && maybecopy(idx, copyidx, false), false, lst, idx, "", 0, 0, 0,
		0, 0 };
	const size_t users = std::min(lst.size(), copylst.size()) / userrecsize;
	const std::vector<long> first = firstentries(idx, users), copyfirst = firstentries(copyidx, users);
	size_t n;

	if (!e.copy)
		return e;
	if (only != nullptr) {
		/* what a line may name: an active copy user's handle, or its first entry's text, in the copy */
		std::set<std::string> names;

		for (n = 1; (n + 1) * userrecsize <= copylst.size(); n++) {
			if (!active(copylst, n))
				continue;
			names.insert(handle(copylst.data() + n * userrecsize));
			if (n < copyfirst.size() && copyfirst[n] >= 0)
				names.insert(handle(copyidx.data() + copyfirst[n] * smalrecsize));
		}
		for (const keepname &k : *only) {
			if (doubtful(copylst, *only, k))
				e.stops = true;
			else if (names.count(k.name) == 0)
				e.out += "Warning: --only line " + std::to_string(k.line) + " names no active user's handle in "
				    "the copy" + (!k.name.empty() && k.name.back() == ' ' ? " (it ends in a space)" : "") + ": " +
				    k.name + "\r\n";
		}
		if (e.stops)
			return e;
	}
	for (n = 1; n < users; n++) {
		const char *c = copylst.data() + n * userrecsize;
		const long ce = n < copyfirst.size() ? copyfirst[n] : -1, fe = n < first.size() ? first[n] : -1;
		const std::string was = handle(c), now = handle(lst.data() + n * userrecsize);
		const std::string entrywas = ce >= 0 ? handle(copyidx.data() + ce * smalrecsize) : "";
		const std::string entrynow = fe >= 0 ? handle(idx.data() + fe * smalrecsize) : "";
		const std::string user = "User " + std::to_string(n) + ": ", left = user + now + " left as it is: ";

		if (!active(copylst, n))
			continue;
		if (only != nullptr && naming(*only, was) < 0 && (ce < 0 || naming(*only, entrywas) < 0))
			continue;
		if (refcase(c) == was && (ce < 0 || refcase(entrywas.c_str()) == entrywas))
			continue;	/* nothing of it a conversion changed */
		/*
		 * A split part is a write cut short only as the order of the
		 * writes can leave one.  A record: a conversion's (the rule's up
		 * to a place) beside its entry converted, a restore's (the copy's
		 * up to a place) beside its entry put back, either with no entry.
		 * An entry: a conversion's beside its record the copy's still, a
		 * restore's beside its record converted or the copy's.
		 */
		const int rawrecord = partof(now, was), rawentry = fe < 0 ? -1 : ce < 0 ? other : partof(entrynow, entrywas);
		const bool cutrecord = rawrecord == split &&
		    ((cutfrom(was, now, true) && (rawentry == made || rawentry < 0)) ||
			(cutfrom(was, now, false) && (rawentry == same || rawentry < 0)));
		const bool cutentry = rawentry == split &&
		    ((cutfrom(entrywas, entrynow, true) && rawrecord == same) ||
			(cutfrom(entrywas, entrynow, false) && (rawrecord == made || rawrecord == same)));
		const int record = rawrecord != split ? rawrecord : cutrecord ? made : other;
		const int entry = rawentry < 0 ? same : rawentry != split ? rawentry : cutentry ? made : other;
		const std::string cut = " (a write of namecase's was cut short there)";

		if (!active(lst, n)) {
			e.out += left + "no longer an active user\r\n";
		} else if (fe >= 0 && ce < 0) {
			e.out += left + "its USER.IDX entry " + std::to_string(fe) + " was made since the copy, which has "
			    "none for it\r\n";
		} else if (record == other) {
			e.out += left + "renamed since the copy, which holds " + was + "\r\n";
		} else if (entry == other) {
			e.out += left + "its USER.IDX entry " + std::to_string(fe) + " was renamed since the copy (it holds " +
			    entrynow + "; the copy holds " + entrywas + ")\r\n";
		} else if (record == same && entry == same) {
			e.done++;
			continue;
		} else {
			e.users++;
			if (record == made) {
				e.records++;
				e.lst.replace(n * userrecsize, was.size(), was);
				e.out += user + now + " -> " + was + (cutrecord ? cut : "") + "\r\n";
			}
			if (entry == made) {
				e.entries++;
				e.idx.replace((size_t)fe * smalrecsize, entrywas.size(), entrywas);
				if (record != made || entrynow != now || entrywas != was || cutentry)
					e.out += "Entry " + std::to_string(fe) + " for user " + std::to_string(n) + ": " + entrynow +
					    " -> " + entrywas + (cutentry ? cut : "") + "\r\n";
			}
			continue;
		}
		e.left++;
	}
	if (lst.size() >= userrecsize && lst.size() % userrecsize != 0)
		e.out += "USER.LST ends in a partial record of " + std::to_string(lst.size() % userrecsize) + " bytes (record " +
		    std::to_string(lst.size() / userrecsize) + "); it was left alone.\r\n";
	return e;
}

std::string
restoresummary(const restored &e, bool preview)
{
	const auto users = [](long n) { return std::to_string(n) + (n == 1 ? " user" : " users"); };
	std::string s = std::string(preview ? "A restore would put back" : "Put back") + " the handles of " +
	    users(e.users) + ": " + std::to_string(e.records) + " in USER.LST, " + std::to_string(e.entries) +
	    " in USER.IDX.\r\n";

	if (e.left > 0)
		s += users(e.left) + " left as " + (e.left == 1 ? "it is" : "they are") + ", for the reasons above.\r\n";
	if (e.done > 0)
		s += std::to_string(e.done) + (e.done == 1 ? " user holds" : " users hold") + " the copy's handles already.\r\n";
	return s;
}
