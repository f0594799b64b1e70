/*
 * The console gate on an in-memory console: standard output and error
 * each a pipe, a file on disk or a stream that can't be told, and the
 * terminal the key comes from.  The gate keeps its state for the life of
 * a process, as a run does, so each case runs in a process of its own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "consolesys.h"
#include "dospath.h"
#include "gate.h"
#include "host.h"

namespace {

struct {
	int disk[2];		/* what cdisk answers for standard output, error */
	bool fails[3];		/* writes to that stream fail */
	std::string got[3];	/* what each stream received, each piece as "kind:text|" */
	bool gone;		/* coutgone was called */
} con;

void
record(int stream, int kind, const std::string &text)
{
	con.got[stream] += std::to_string(kind) + ":" + text + "|";
}

}  // namespace

int
cdisk(int stream)
{
	return con.disk[stream];
}

/* Text put after coutgone is lost, as a host loses it, and marked so. */
void
cput(int kind, const char *text, size_t n)
{
	record(cstdout, kind, con.gone ? "lost" : std::string(text, n));
}

int
cflushout(void)
{
	return con.fails[cstdout] ? -1 : 0;
}

int
cwriteheld(int stream, const std::vector<heldpiece> &held, size_t first)
{
	if (con.fails[stream])
		return -1;
	for (size_t i = first; i < held.size(); i++)
		record(stream, held[i].kind, held[i].text);
	return 0;
}

void
coutgone(void)
{
	con.gone = true;
}

namespace {

/* A run's console: the banner, the key, a line of the board's text, then what the case does. */
enum { letout, stops, intoout_, intoerr_, tailfails };

struct gatecase {
	const char *what;
	int out, err;		/* cdisk's answers */
	int then;		/* letout: hconsoleok; stops: none; intoout_, intoerr_: gateinto first */
	std::string stdoutwants, stderrwants, promptwants;
	int flushwants;
};

const std::string banner = "2:Continue [y/N]: |", after = "2:\r\n|0:DATA\\|2: not found.\r\n|";

const gatecase cases[] = {
	{ "standard output a pipe: all goes out at once", 0, 0, letout, banner + after, "", "", 0 },
	{ "can't be told: held, and let out", -1, 0, letout, banner + after, "", banner, 0 },
	{ "a file: held, and let out once the files are known", 1, 0, letout, banner + after, "", banner, 0 },
	{ "a file, the run stopped: after the key, to standard error", 1, 0, stops, "", after, banner, 0 },
	{ "standard error a file too: dropped", 1, 1, stops, "", "", banner, 0 },
	{ "standard error can't be told: dropped", 1, -1, stops, "", "", banner, 0 },
	{ "standard output into a board file: never let out there", 1, 0, intoout_, "", "", banner, 0 },
	{ "standard error into a board file: the tail dropped", 1, 0, intoerr_, "", "", banner, 0 },
	{ "the tail could not be written: the flush says so", 1, 0, tailfails, "", "", banner, -1 },
};

void
run(const gatecase &c)
{
	con.disk[cstdout] = c.out;
	con.disk[cstderr] = c.err;
	con.fails[cstderr] = c.then == tailfails;
	hputs("Continue [y/N]: ");
	if (gateholding() && gateprompt() < 0)
		exit(3);
	gatekey();
	hputs("\r\n");
	hputtext("DATA\\", 5);
	hputs(" not found.\r\n");
	if (c.then == intoout_ || c.then == intoerr_) {
		const std::string why = gateinto(c.then == intoout_ ? intoout : intoerr);
		if (why != (c.then == intoout_ ? "standard output goes to this file" : "standard error goes to this file"))
			exit(4);
		if (c.then == intoout_)
			hconsoleok();
	}
	if (c.then == letout)
		hconsoleok();
	const int rc = hflush();
	if (con.got[cstdout] != c.stdoutwants || con.got[cstderr] != c.stderrwants ||
	    con.got[cprompt] != c.promptwants || rc != c.flushwants) {
		fprintf(stderr, "stdout %s\nstderr %s\nprompt %s\nflush %d\n", con.got[cstdout].c_str(),
		    con.got[cstderr].c_str(), con.got[cprompt].c_str(), rc);
		exit(1);
	}
	exit(0);
}

TEST(gate, keepsconsoletextoutoftheboardsfiles)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	for (const gatecase &c : cases)
		EXPECT_EXIT(run(c), ::testing::ExitedWithCode(0), "") << c.what;
}

}  // namespace
