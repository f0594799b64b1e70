/*
 * The console gate: what keeps the console's text out of the board's
 * files, written once for every host over consolesys.h.  While standard
 * output is a file on disk (or can't be told not to be one) and the run
 * has not yet said, by hconsoleok, that it is none of the board's files,
 * each piece of text is held with its kind.  hconsoleok lets it out to
 * standard output, unless standard output goes into a file the run
 * refused.  Held text never let out is dropped at hflush: what came after
 * the key, the run's reason for stopping, goes to standard error instead,
 * where standard error is known to be no file on disk.  hkey shows the
 * held banner and prompt on the terminal the key comes from.
 */
#include "gate.h"

#include <cstring>
#include <string>
#include <vector>

#include "consolesys.h"
#include "dospath.h"
#include "host.h"

static std::vector<heldpiece> held;
static size_t keyat;		/* pieces held before the key was asked for */
static int holding = -1;	/* standard output is held: -1 not known yet */
static bool outinto, errinto;	/* standard output, error goes into a board file */
static bool lost;		/* held text for standard error could not be written */

bool
gateholding(void)
{
	if (holding < 0)
		holding = cdisk(cstdout) != 0;
	return holding == 1;
}

static void
put(int kind, const char *text, size_t n)
{
	if (gateholding())
		held.push_back({ kind, std::string(text, n) });
	else
		cput(kind, text, n);
}

void
hputs(const char *text)
{
	put(ownwords, text, strlen(text));
}

void
hputtext(const char *text, size_t n)
{
	put(boardtext, text, n);
}

void
hputname(const char *name)
{
	put(hostname, name, strlen(name));
}

void
hconsoleok(void)
{
	if (!gateholding())
		return;
	holding = 0;
	if (!outinto)
		for (const heldpiece &p : held)
			cput(p.kind, p.text.data(), p.text.size());
	held.clear();
}

/* Held text that hconsoleok never let out: the run stopped before its files were known. */
static void
dropheld(void)
{
	if (!errinto && cdisk(cstderr) == 0 && cwriteheld(cstderr, held, keyat) < 0)
		lost = true;
	held.clear();
	keyat = 0;
}

int
hflush(void)
{
	if (gateholding())
		dropheld();
	return cflushout() < 0 || lost ? -1 : 0;
}

int
gateprompt(void)
{
	return cwriteheld(cprompt, held, 0);
}

void
gatekey(void)
{
	keyat = held.size();
}

const char *
gateinto(int which)
{
	static const char *const why[] = {
		"", "standard output goes to this file", "standard error goes to this file",
		"standard output and standard error go to this file",
	};

	if (which & intoout) {
		outinto = true;
		coutgone();
	}
	if (which & intoerr)
		errinto = true;
	return why[which & (intoout | intoerr)];
}
