#include "memdirs.h"

#include "dosmap.h"
#include "pathsys.h"

#include <map>

bool memwindows;
std::vector<std::string> memsaid, memreached;

struct pdir {
	int node;		/* -1: a drive with nothing on it */
	char drive;		/* the system's drive it is on, for Windows' answers */
};

namespace {

struct node {
	std::string name;
	std::string alt;	/* the short name Windows gives it */
	int parent;
	bool dir, locked;
};

std::vector<node> nodes;
int cwd;
std::string cwdvia;
std::map<char, std::string> vars;

std::string
pathof(int i)
{
	std::string p;

	for (; i > 0; i = nodes[(size_t)i].parent)
		p = nodes[(size_t)i].name + (nodes[(size_t)i].dir ? "/" : "") + p;
	return p;
}

/* The node of path, or -1. */
int
find(const std::string &path)
{
	for (size_t i = 0; i < nodes.size(); i++)
		if (pathof((int)i) == path)
			return (int)i;
	return -1;
}

int
child(int dir, const std::string &name)
{
	for (size_t i = 1; i < nodes.size(); i++)
		if (nodes[i].parent == dir && nodes[i].name == name)
			return (int)i;
	return -1;
}

pdir *
made(int n, char drive = 'Z')
{
	return new pdir{ n, drive };
}

int
fail(int kind, const char *words, pfail &f)
{
	f.kind = kind;
	f.words = words;
	return -1;
}

void
names(int i, std::vector<std::string> &parts)
{
	parts.clear();
	for (; i > 0; i = nodes[(size_t)i].parent)
		parts.insert(parts.begin(), nodes[(size_t)i].name);
}

std::string
top(void)
{
	return memwindows ? "Z:/" : "/";
}

}  // namespace

void
memtree(const std::vector<std::string> &paths)
{
	nodes = { { "", "", 0, true, false } };
	for (std::string p : paths) {
		bool dir = !p.empty() && p.back() == '/', locked = false;
		size_t slash, bar;
		std::string alt;
		int up;

		if (dir)
			p.pop_back();
		bar = p.rfind('|');
		if (bar != std::string::npos) {
			alt = p.substr(bar + 1);
			p.resize(bar);
		}
		if (dir && !p.empty() && p.back() == '#') {
			p.pop_back();
			locked = true;
		}
		slash = p.rfind('/');
		up = slash == std::string::npos ? 0 : find(p.substr(0, slash + 1));
		if (up < 0)
			continue;
		nodes.push_back({ slash == std::string::npos ? p : p.substr(slash + 1), alt, up, dir, locked });
	}
	cwd = 0;
	cwdvia.clear();
	vars.clear();
}

void
memcwd(const std::string &dir, const std::string &via)
{
	cwd = find(dir);
	cwdvia = via;
}

void
memvar(char letter, const std::string &dir)
{
	vars[letter] = dir;
}

std::string
mempath(const pdir *d, const std::string &leaf)
{
	int n = d->node;

	if (n >= 0 && !leaf.empty())
		n = child(n, leaf);
	return n < 0 ? "?" : pathof(n);
}

int
memmap(const std::string &text, std::string &path, std::string &hint)
{
	hintline why;
	dosplace at;
	int rc;

	memreached.clear();
	rc = dosmap(text.c_str(), at, why);
	hint.clear();
	for (const hintpart &p : why)
		hint += p.text;
	memsaid.clear();
	for (const char *kind : { "Note: ", "Warning: " })
		for (const hintline &l : kind[0] == 'N' ? at.notes : at.warnings) {
			memsaid.push_back(kind);
			for (const hintpart &p : l)
				memsaid.back() += p.text;
		}
	path = rc == 0 ? mempath(at.dir, at.leaf) : "";
	if (rc == 0)
		pclose(at.dir);
	return rc;
}

const char psep = '/';

pdir *
pcwd(std::string &base, std::vector<std::string> &parts, std::string &via, pfail &f)
{
	via = cwdvia;
	if (cwd < 0) {
		fail(pgone, "", f);
		return nullptr;
	}
	base = top();
	names(cwd, parts);
	return made(cwd);
}

pdir *
pvar(char letter, int &set, std::string &shown, pfail &f)
{
	auto v = vars.find(letter);
	int n;

	set = v == vars.end() || v->second.empty() ? punset : v->second == "=" ? pblank : pset;
	if (set != pset)
		return nullptr;
	shown = top() + v->second;
	n = find(v->second);
	if (n < 0 || !nodes[(size_t)n].dir) {
		fail(pgone, "No such file or directory", f);
		return nullptr;
	}
	return made(n);
}

pdir *
pdrive(char letter, bool oncwd, std::string &base, std::vector<std::string> &parts, pfail &f)
{
	f = { pgone, "" };
	if (!memwindows)
		return nullptr;
	base = std::string(1, letter) + ":/";
	parts.clear();
	if (letter != 'Z')
		return made(-1, letter);
	if (oncwd && cwd >= 0) {
		names(cwd, parts);
		return made(cwd);
	}
	return made(0);
}

pdir *
pinto(pdir *d, const std::string &name, pfail &f)
{
	int n = d->node < 0 ? -1 : child(d->node, name);

	if (n < 0) {
		fail(pgone, "", f);
		return nullptr;
	}
	if (!nodes[(size_t)n].dir) {
		fail(pnamed, "Not a directory", f);
		return nullptr;
	}
	return made(n, d->drive);
}

int
pparent(pdir *d, pdir *&up, pfail &)
{
	if (d->node <= 0)
		return 0;
	up = made(nodes[(size_t)d->node].parent, d->drive);
	return 1;
}

int
ptopdrive(pdir *d)
{
	return memwindows ? d->drive : -1;
}

int
plist(pdir *d, std::vector<pname> &list, pfail &f)
{
	list.clear();
	if (d->node < 0)
		return fail(pgone, "", f);
	if (nodes[(size_t)d->node].locked)
		return fail(pinside, "Permission denied", f);
	for (size_t i = 1; i < nodes.size(); i++)
		if (nodes[i].parent == d->node)
			list.push_back({ nodes[i].name, memwindows ? nodes[i].alt : "" });
	return 0;
}

int
preach(pdir *d, const std::string &name, pfail &f)
{
	if (d->node < 0 || child(d->node, name) < 0)
		return fail(pgone, "", f);
	memreached.push_back(name);
	return 0;
}

int
psame(pdir *a, pdir *b, pfail &)
{
	return a->node == b->node && a->drive == b->drive;
}

void
pclose(pdir *d)
{
	delete d;
}

std::string
phost(const std::string &text)
{
	return text;
}
