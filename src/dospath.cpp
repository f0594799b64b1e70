#include "dospath.h"

#include "titlecase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

static bool
issep(char c)
{
	return c == '\\' || c == '/';
}

enum {
	stemlen = 8,		/* the characters DOS keeps of a name's stem */
	extlen = 3,		/* and of its extension */
	shortlongest = stemlen + 1 + extlen,	/* the longest short name, STEM~N.EXT */
};

/* Whether DOS takes c in no name; a text that holds one names no path. */
static bool
nameless(unsigned char c)
{
	return c < 0x20 || c == 0x7f || strchr("\",:;<=>[]|", c) != nullptr;
}

/* Character c, as a reason line shows it. */
static hintline
charwords(unsigned char c)
{
	char hex[8];

	if (c >= 0x20 && c != 0x7f)
		return { { ownwords, "\"" }, { boardtext, std::string(1, (char)c) }, { ownwords, "\"" } };
	snprintf(hex, sizeof hex, "0x%02X", c);
	return { { ownwords, std::string("the control character ") + hex } };
}

/* Refuse the text: DOS finds no path for it, for the reason words. */
static void
refuse(dospath &p, const char *text, const hintline &words)
{
	if (!p.refused.empty())
		return;		/* the first reason DOS meets is the one to give */
	p.refused = { { boardtext, text }, { ownwords, ": " } };
	p.refused.insert(p.refused.end(), words.begin(), words.end());
}

/* The text's characters, s those after its drive: what DOS refuses before it reads a name. */
static void
characters(const char *text, const char *s, dospath &p)
{
	size_t n = strlen(s);
	const char *c;

	if (text[0] == ' ')
		refuse(p, text, { { ownwords, "it begins with a space, and DOS reads no path that does." } });
	for (c = s; *c != '\0'; c++) {
		hintline w = charwords((unsigned char)*c);

		if (nameless((unsigned char)*c)) {
			w.push_back({ ownwords, " is a character DOS takes in no name, so DOS finds no such path." });
			refuse(p, text, w);
		} else if (*c == '*' || *c == '?') {
			w.push_back({ ownwords, " is a wildcard: DOSBox opens a host name spelled with it, "
				"DOS none; namecase will not guess." });
			refuse(p, text, w);
		}
	}
	if (n > doslongest)
		refuse(p, text, { { ownwords, "DOS takes at most " + std::to_string(doslongest) +
			" characters after the drive, and this path has " + std::to_string(n) +
			", so DOS finds no such path." } });
}

/*
 * One component, its spaces dropped and its letters upper-cased (read),
 * as the text spells it (spelled): into p as DOS reads it.
 */
static void
component(const char *text, const std::string &read, const std::string &spelled, dospath &p)
{
	size_t dot = read.find('.');
	std::string name;

	if (read.empty() || read == ".")
		return;
	if (read == "..") {
		p.walk.push_back(read);
		if (!p.parts.empty()) {
			p.parts.pop_back();
			p.spelled.pop_back();
		} else {
			p.up++;
		}
		return;
	}
	if (read.find_first_not_of('.') == std::string::npos) {
		refuse(p, text, { { ownwords, "DOSBox reads " }, { boardtext, spelled }, { ownwords, " as more than "
			"one directory up, DOS may not; namecase will not guess." } });
		return;
	}
	if (dot != std::string::npos && read.find('.', dot + 1) != std::string::npos) {
		refuse(p, text, { { boardtext, spelled }, { ownwords, " has more than one dot, and DOS finds no "
			"name that has, so it finds no such path." } });
		return;
	}
	name = read.substr(0, std::min(dot, (size_t)stemlen));
	if (dot != std::string::npos && dot + 1 < read.size())
		name += "." + read.substr(dot + 1, extlen);
	p.parts.push_back(name);
	p.spelled.push_back(spelled);
	p.walk.push_back(dot + 1 == read.size() ? name + "." : name);	/* DOS keeps DATA. in the path it makes */
}

void
dosparse(const char *text, dospath &p)
{
	std::string read, spelled;
	const char *s = text;

	p.drive = 0;
	p.rooted = false;
	p.oncwd = false;
	p.up = 0;
	p.parts.clear();
	p.spelled.clear();
	p.walk.clear();
	p.refused.clear();
	if (((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':') {
		p.drive = upcase(s[0]);
		s += 2;
	}
	characters(text, s, p);
	s += strspn(s, " ");	/* C: \BBS is C:\BBS: DOS drops every space */
	if (p.drive != 0)
		p.oncwd = !issep(*s);
	else
		p.rooted = issep(*s);
	for (;; s++) {
		if (*s != '\0' && !issep(*s)) {
			spelled += *s;
			if (*s != ' ')
				read += upcase(*s);
			continue;
		}
		component(text, read, spelled, p);
		read.clear();
		spelled.clear();
		if (*s == '\0')
			break;
	}
}

bool
dosreadsso(const std::string &part, const std::string &read)
{
	std::string u;

	for (char c : part)
		u += upcase(c);
	if (u.size() > 1 && u.back() == '.' && u[u.size() - 2] != '.')
		u.pop_back();
	return u == read;
}

long
doslength(std::vector<long> from, const std::vector<std::string> &walk)
{
	long n = 0, longest = 0;

	for (long l : from)
		n += (n > 0 ? 1 : 0) + l;
	for (const std::string &c : walk) {
		if (c == "..") {
			if (!from.empty()) {
				n -= from.back() + (from.size() > 1 ? 1 : 0);
				from.pop_back();
			}
			continue;
		}
		n += (n > 0 ? 1 : 0) + (long)c.size();
		from.push_back((long)c.size());
		longest = std::max(longest, n);
	}
	return longest;
}

hintline
abovewords(const std::string &text, char drive, const dospath &p)
{
	std::string place = drive != 0 ? std::string(1, drive) + ":\\" : "\\";

	for (size_t i = 0; i < p.parts.size(); i++)
		place += (i > 0 ? "\\" : "") + p.parts[i];
	return { { boardtext, text }, { ownwords, ": \"..\" goes above the root of " + (drive != 0 ?
		std::string("drive ") + drive + ":" : std::string("the current drive")) + ". DOSBox stays at "
		"the root there and reads " }, { boardtext, place }, { ownwords, ", DOS may not; namecase will "
		"not guess." } };
}

static bool
isdigit(char c)
{
	return c >= '0' && c <= '9';
}

static std::string
upper(const std::string &s)
{
	std::string u;

	for (char c : s)
		u += upcase(c);
	return u;
}

bool
shortpart(const std::string &part, std::string &stem, int &n, std::string &ext)
{
	size_t tilde = part.rfind('~'), dot = part.find('.', tilde == std::string::npos ? 0 : tilde);
	size_t i, end = dot == std::string::npos ? part.size() : dot;

	if (tilde == std::string::npos || tilde == 0 || tilde + 1 >= end || end > 8 || part.size() - end > 4 ||
	    part[tilde + 1] == '0')
		return false;	/* DOS numbers from 1, without a leading zero */
	n = 0;
	for (i = tilde + 1; i < end; i++) {
		if (!isdigit(part[i]) || n > 9999999)
			return false;
		n = n * 10 + (part[i] - '0');
	}
	stem = upper(part.substr(0, tilde));
	ext = dot == std::string::npos ? "" : upper(part.substr(dot + 1));
	return ext.find('.') == std::string::npos;
}

/* A character DOSBox has been seen to keep, upper-cased, in a short name. */
static bool
kept(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isdigit(c) || strchr("!#%&'()-@^_{}", c) != nullptr;
}

bool
dosboxshort(const std::string &name, std::string &stem, std::string &ext)
{
	size_t first = name.find('.'), last = name.rfind('.');
	std::string whole;

	for (char c : name)
		if (c != ' ' && c != '.' && !kept(c))
			return false;
	if (name.empty() || name[0] == '.' || name.back() == '.' || name.find("..") != std::string::npos)
		return false;
	if (first != last && (name.find(' ') != std::string::npos || last <= 8 || name.size() - first - 1 <= 3))
		return false;
	if (name.find(' ') == std::string::npos && first == last &&
	    (first == std::string::npos ? name.size() <= 8 : first <= 8 && name.size() - first - 1 <= 3))
		return false;	/* 8.3 as it is */
	for (char c : name)
		if (c != ' ')
			whole += upcase(c);
	first = whole.find('.');
	last = whole.rfind('.');
	stem = whole.substr(0, std::min(first, (size_t)6));
	ext = last == std::string::npos ? "" : whole.substr(last + 1, 3);
	return !stem.empty();
}

/* Whether name is one no emulator shortens: characters DOS allows in a name only, 8.3 as it is. */
static bool
plain(const std::string &name)
{
	size_t dot = name.find('.');

	for (char c : name)
		if (c != '.' && !kept(c) && strchr("$~`", c) == nullptr)
			return false;
	if (name.empty() || dot == 0 || dot != name.rfind('.'))
		return false;
	return dot == std::string::npos ? name.size() <= 8 : dot <= 8 && name.size() - dot - 1 <= 3 && dot + 1 < name.size();
}

bool
dosboxmaybe(const std::string &name, const std::string &stem)
{
	std::string s, e;
	size_t i = 0;

	if (dosboxshort(name, s, e) || plain(name))
		return false;
	for (char c : name) {
		if (c == ' ' || c == '.')
			continue;
		if (i == stem.size() || !kept(c))
			return true;
		if (upcase(c) != stem[i])
			return false;
		i++;
	}
	return i == stem.size();
}

long
dosnamelength(const std::string &name, bool &exact)
{
	if (plain(name))
		return (long)name.size();
	exact = false;
	return shortlongest;
}
