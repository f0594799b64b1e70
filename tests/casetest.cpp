#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "records.h"
#include "titlecase.h"

namespace {

struct casecase {
	const char *what;
	std::string before;
	std::string after;
};

const std::string thirty = "ABCDEFGHIJ KLMNOPQRST UVWXYZABC";	/* 31 bytes: no room for a NUL */

const casecase cases[] = {
	{ "banner example", "THE USER NAME", "The User Name" },
	{ "mixed case", "McDonald", "Mcdonald" },
	{ "odd mixed case", "mcDONALD", "Mcdonald" },
	{ "hyphen starts no word", "JEAN-LUC", "Jean-luc" },
	{ "apostrophe starts no word", "O'BRIEN", "O'brien" },
	{ "full stop starts no word", "DR.WHO", "Dr.who" },
	{ "digits", "R2D2", "R2d2" },
	{ "comma", "SMITH,JOHN", "Smith,john" },
	{ "tab starts no word", "A\tBC", "A\tbc" },
	{ "leading spaces", "  ABC", "  Abc" },
	{ "run of spaces", "A  B", "A  B" },
	{ "lower case", "x y", "X Y" },
	{ "trailing space", "AB ", "Ab " },
	{ "upper half first", "\x90" "COLE", "\x90" "cole" },
	{ "upper half after space", "A \x8e" "BC", "A \x8e" "bc" },
	{ "control bytes pass", "\x1b[2J X", "\x1b[2j X" },
	{ "empty", "", "" },
	{ "30 characters", "ABCDEFGHIJ KLMNOPQRST UVWXYZAB", "Abcdefghij Klmnopqrst Uvwxyzab" },
	{ "no NUL in the field", thirty, "Abcdefghij Klmnopqrst Uvwxyzabc" },
};

class titlecasetest : public ::testing::TestWithParam<casecase> {};

/*
 * The field is exactly namesize bytes on the heap, so a pass that runs off
 * its end is caught by AddressSanitizer; the bytes after the NUL hold a
 * pattern that must survive.
 */
TEST_P(titlecasetest, convertsinplace)
{
	const casecase &c = GetParam();
	std::vector<char> field(namesize), want(namesize);
	size_t i;

	for (i = 0; i < (size_t)namesize; i++)
		field[i] = want[i] = (char)(0xa0 + i);
	for (i = 0; i < c.before.size(); i++)
		field[i] = c.before[i];
	for (i = 0; i < c.after.size(); i++)
		want[i] = c.after[i];
	if (c.before.size() < (size_t)namesize)
		field[c.before.size()] = want[c.after.size()] = '\0';

	titlecase(field.data());
	EXPECT_EQ(std::string(field.begin(), field.end()), std::string(want.begin(), want.end()))
	    << c.what;
}

std::string
casename(const ::testing::TestParamInfo<casecase> &info)
{
	std::string n;

	for (const char *p = info.param.what; *p != '\0'; p++)
		if (isalnum((unsigned char)*p))
			n += *p;
	return n;
}

INSTANTIATE_TEST_SUITE_P(rule, titlecasetest, ::testing::ValuesIn(cases), casename);

TEST(helpers, onlyasciiletterschange)
{
	int c;

	for (c = 0; c < 256; c++) {
		char ch = (char)c;
		bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';

		EXPECT_EQ((unsigned char)locase(ch), upper ? c + 32 : c) << c;
		EXPECT_EQ((unsigned char)upcase(ch), lower ? c - 32 : c) << c;
	}
}

}  // namespace
