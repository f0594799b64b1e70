/*
 * Coverage-guided fuzzing of the whole run, in process on the in-memory
 * host.  The input is split into the three files and the key:
 *
 *	byte 0		flags: 0x01 key n, 0x02 end of input for a key, 0x04 key Y,
 *			0x08 SETUP.DAT cut short, 0x10 no USER.IDX, 0x20 no
 *			USER.LST, 0x40 no SETUP.DAT
 *	byte 1		datadir length, 0 to 162, then that many datadir bytes
 *			(a NUL follows when there is room)
 *	next byte	with 0x08: SETUP.DAT's length past the datadir's offset
 *	next byte	USER.IDX entries, then 33 bytes for each
 *	next byte	bytes of a partial last USER.IDX entry, then those bytes
 *	the rest	USER.LST, 33 bytes a record: 31 of name field, the inact
 *			byte and a seed for the rest of the record; a shorter
 *			last piece makes a partial record of 50 bytes for each
 *			of its bytes
 *
 * Every run must leave SETUP.DAT as it was and the user files a possible
 * prefix of the run.  A run that gets past the dialogue and the opens must
 * end with status 0 and leave exactly what a search from the start of
 * USER.IDX for each user would; any other leaves the files untouched, with
 * status 0 when the key declined and 1 when the run could not be done.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board.h"
#include "expect.h"
#include "fuzzinput.h"
#include "fakehost.h"
#include "namecase.h"
#include "records.h"

namespace {

void
check(bool ok, const char *what, const std::string &why = "")
{
	if (ok)
		return;
	fprintf(stderr, "fuzz: %s %s\n", what, why.c_str());
	abort();
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	input in = { data, size };
	unsigned flags = in.byte();
	size_t dirlen = in.byte() % (datadirsize + 1), avail, entries;
	std::string setup(statusrecsize, '\x5a'), dir, idx, lst, why;

	dir = in.take(dirlen);
	setup.replace(statusdatadir, dir.size(), dir);
	if (dir.size() < (size_t)datadirsize)
		setup[statusdatadir + dir.size()] = '\0';
	if (flags & 0x08)
		setup.resize(statusdatadir + in.byte());
	entries = in.byte();
	idx = in.take(entries * smalrecsize);
	idx += in.take(in.byte() % smalrecsize);
	while (in.n >= (size_t)smalrecsize) {
		std::string r = in.take(smalrecsize);
		std::string rec = userbytes("", 0, (unsigned char)r[namesize + 1]);

		rec.replace(0, namesize, r, 0, namesize);
		rec[userinact] = r[namesize];
		lst += rec;
	}
	if (in.n > 0)
		lst += userbytes("", 0, in.n).substr(0, in.n * 50);

	fakereset(setup, idx, lst);
	fake.key = flags & 0x02 ? -1 : flags & 0x01 ? 'n' : flags & 0x04 ? 'Y' : 'y';
	fake.files[fakeidx].present = !(flags & 0x10);
	fake.files[fakelst].present = !(flags & 0x20);
	fake.files[fakesetup].present = !(flags & 0x40);
	int rc = namecase(options{});

	check(fake.files[fakesetup].bytes == setup, "SETUP.DAT changed");
	check(mayfollow(lst, fake.files[fakelst].bytes, userrecsize, 1, why), "USER.LST:", why);
	check(mayfollow(idx, fake.files[fakeidx].bytes, smalrecsize, 0, why), "USER.IDX:", why);
	avail = setup.size() > (size_t)statusdatadir ? setup.size() - statusdatadir : 0;
	if (avail > (size_t)datadirsize)
		avail = datadirsize;
	bool whole = !(flags & 0x43) && (flags & 0x30) == 0 && avail > 0 &&
	    memchr(setup.data() + statusdatadir, '\0', avail) != nullptr;
	bool declined = !(flags & 0x02) && (flags & 0x01);
	check(rc == (whole || declined ? 0 : 1), "status differs from what the run did");
	if (whole) {
		const expected e = expectrun(lst, idx);
		check(fake.files[fakelst].bytes == e.lst, "USER.LST differs from the first-match rule");
		check(fake.files[fakeidx].bytes == e.idx, "USER.IDX differs from the first-match rule");
		check(fake.out == go + e.out, "console differs", fake.out);
	} else {
		check(fake.files[fakelst].bytes == lst, "USER.LST changed by a run that stopped early");
		check(fake.files[fakeidx].bytes == idx, "USER.IDX changed by a run that stopped early");
	}
	return 0;
}
