/*
 * The boards the in-memory tests run on, and the power lost before each
 * operation of a run in turn: for the fault tests and the backup's.
 */
#ifndef FAULTBOARDS_H
#define FAULTBOARDS_H

#include <functional>
#include <string>
#include <vector>

#include "board.h"
#include "fakehost.h"
#include "namecase.h"

inline const std::string setup = setupbytes("DATA\\", 1);

/* Enough users for several blocks of USER.LST, each with its entry. */
inline std::string
biglist(void)
{
	std::string b = userbytes("SYSOP", 0, 0);
	unsigned n;

	for (n = 1; n <= 150; n++)
		b += userbytes(n % 7 == 0 ? "GONE AWAY" : "USER " + std::to_string(n) + " OF MANY",
		    n % 7 == 0 ? 1 : 0, n);
	return b;
}

inline std::string
bigindex(void)
{
	std::string b;
	unsigned n;

	for (n = 150; n >= 1; n--)
		b += entrybytes("USER " + std::to_string(n) + " OF MANY", n, n);
	return b;
}

/*
 * The boards: a small one, with a user of each kind, two entries for one
 * user and a partial last record, and one of several blocks.
 */
struct faultboard {
	const char *what;
	std::string lst, idx;
};

inline const faultboard boards[] = {
	{ "small", userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "OLD ONE", 1 }, { "Done Already", 0 },
		       { "NO ENTRY", 0 }, { "BOB-O", 0 } }) + userbytes("CUT", 0, 9).substr(0, 99),
	    nameindex({ { "BOB-O", 5 }, { "OLD ONE", 2 }, { "ANN LEE", 1 }, { "Done Already", 3 },
		{ "ANN LEE AGAIN", 1 } }) },
	{ "several blocks", biglist(), bigindex() },
};

inline const std::string smalllst = boards[0].lst, smallidx = boards[0].idx;

enum { keptpatterns = 9 };

/*
 * The power lost before each operation k of a run with o on a board of
 * lst and idx in turn, from the first to total + 1 (after the last),
 * and for each choice of the writes kept (fakekept): f gets k, the
 * choice, and what the disk holds of a file then; fake.crashpresent
 * tells which files had their names on it.
 */
inline void
eachpowerloss(const options &o, const std::string &lst, const std::string &idx, long total,
    const std::function<void(long, int, const std::function<std::string(int)> &)> &f)
{
	for (long k = 1; k <= total + 1; k++) {
		fakereset(setup, idx, lst);
		fake.crashat = k;
		namecase(o);
		fakecrash();
		const std::vector<fakewrite> lost = fake.crashunflushed;
		std::string durable[fakenfiles];
		bool present[fakenfiles];

		for (int i = 0; i < fakenfiles; i++) {
			durable[i] = fake.crashdurable[i];
			present[i] = fake.crashpresent[i];
		}
		for (int p = 0; p < keptpatterns; p++) {
			fake.crashunflushed = lost;
			for (int i = 0; i < fakenfiles; i++) {
				fake.crashdurable[i] = durable[i];
				fake.crashpresent[i] = present[i];
			}
			const std::vector<bool> keep = fakekept((unsigned)p);
			const auto ondisk = [&](int file) { return fakeafterloss(file, [&](size_t i) { return (bool)keep[i]; }); };
			f(k, p, ondisk);
		}
	}
}

#endif
