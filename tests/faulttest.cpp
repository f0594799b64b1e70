/*
 * The run in process on the in-memory host, with one operation on a user
 * file failing at a time: every read, seek, write and close in turn.
 */
#include <gtest/gtest.h>

#include <string>

#include "board.h"
#include "expect.h"
#include "fakehost.h"
#include "namecase.h"
#include "records.h"

namespace {

const std::string setup = setupbytes("DATA\\", 1);
const char *const paths[] = { "SETUP.DAT", "DATA\\USER.IDX", "DATA\\USER.LST" };

/* How the run names a failed operation of the host. */
std::string
verb(const std::string &op)
{
	return op == "seek" ? "seek in" : op == "sync" ? "flush" : op;
}

/* Enough users for several blocks of USER.LST, each with its entry. */
std::string
biglist(void)
{
	std::string b = userbytes("SYSOP", 0, 0);
	unsigned n;

	for (n = 1; n <= 150; n++)
		b += userbytes(n % 7 == 0 ? "GONE AWAY" : "USER " + std::to_string(n) + " OF MANY",
		    n % 7 == 0 ? 1 : 0, n);
	return b;
}

std::string
bigindex(void)
{
	std::string b;
	unsigned n;

	for (n = 150; n >= 1; n--)
		b += entrybytes("USER " + std::to_string(n) + " OF MANY", n, n);
	return b;
}

const struct {
	const char *what;
	std::string lst, idx;
} boards[] = {
	{ "small", userlist({ { "SYSOP", 0 }, { "ANN LEE", 0 }, { "OLD ONE", 1 }, { "Done Already", 0 },
		       { "NO ENTRY", 0 }, { "BOB-O", 0 } }) + userbytes("CUT", 0, 9).substr(0, 99),
	    nameindex({ { "BOB-O", 5 }, { "OLD ONE", 2 }, { "ANN LEE", 1 }, { "Done Already", 3 },
		{ "ANN LEE AGAIN", 1 } }) },
	{ "several blocks", biglist(), bigindex() },
};

TEST(faults, everyoperationinturn)
{
	for (const auto &b : boards) {
		fakereset(setup, b.idx, b.lst);
		ASSERT_EQ(namecase(options{}), 0) << b.what;
		const expected e = expectrun(b.lst, b.idx);
		ASSERT_EQ(fake.files[fakelst].bytes, e.lst) << b.what;
		ASSERT_EQ(fake.files[fakeidx].bytes, e.idx) << b.what;
		const long total = fake.ops;

		for (int kind : { faileio, failenospc, failshort }) {
			for (long k = 1; k <= total; k++) {
				std::string why;

				fakereset(setup, b.idx, b.lst);
				fake.failat = k;
				fake.failkind = kind;
				int rc = namecase(options{});
				SCOPED_TRACE(std::string(b.what) + ", kind " + std::to_string(kind) +
				    ", operation " + std::to_string(k) + " " + fake.failed);
				if (fake.failed.empty()) {
					EXPECT_EQ(rc, 0);
					EXPECT_EQ(fake.files[fakelst].bytes, e.lst);
					EXPECT_EQ(fake.files[fakeidx].bytes, e.idx);
					continue;
				}
				EXPECT_EQ(rc, 1);
				std::string msg = "Could not " + verb(fake.failed) + " " + paths[fake.failedfile] + ": " +
				    strerror(kind == faileio ? EIO : ENOSPC) + ".\r\n";
				EXPECT_NE(fake.out.find(msg), std::string::npos) << fake.out;
				EXPECT_TRUE(mayfollow(b.lst, fake.files[fakelst].bytes, userrecsize, 1, why)) << why;
				EXPECT_TRUE(mayfollow(b.idx, fake.files[fakeidx].bytes, smalrecsize, 0, why)) << why;
				EXPECT_EQ(fake.files[fakesetup].bytes, setup);

				/* A second run, with the fault mended, finishes the job. */
				fake.failat = 0;
				fake.out.clear();
				EXPECT_EQ(namecase(options{}), 0);
				EXPECT_EQ(fake.files[fakelst].bytes, e.lst);
				EXPECT_EQ(fake.files[fakeidx].bytes, e.idx);
			}
		}
	}
}

/* The in-memory run prints what a run on the real files prints. */
TEST(faults, cleanrunmatchestheexpectation)
{
	for (const auto &b : boards) {
		fakereset(setup, b.idx, b.lst);
		ASSERT_EQ(namecase(options{}), 0);
		EXPECT_EQ(fake.out, go + expectrun(b.lst, b.idx).out) << b.what;
	}
}

}  // namespace
