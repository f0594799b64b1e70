#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "glyphs.h"

namespace {

TEST(glyphs, rowsthatmatter)
{
	const struct {
		unsigned char byte;
		const char *glyph;
	} rows[] = {
		{ 0x00, " " },
		{ 0x01, "\u263a" },	/* ☺ */
		{ 0x07, "\u2022" },	/* • */
		{ 0x0a, "\u25d9" },	/* ◙ */
		{ 0x1b, "\u2190" },	/* ← */
		{ ' ', " " },
		{ 'A', "A" },
		{ '~', "~" },
		{ 0x7f, "\u2302" },	/* ⌂ */
		{ 0x80, "\u00c7" },	/* Ç */
		{ 0x8e, "\u00c4" },	/* Ä */
		{ 0x90, "\u00c9" },	/* É */
		{ 0x9b, "\u00a2" },	/* ¢ */
		{ 0xb3, "\u2502" },	/* │ */
		{ 0xe1, "\u00df" },	/* ß */
		{ 0xff, "\u00a0" },	/* no-break space */
	};

	for (const auto &r : rows)
		EXPECT_STREQ(cp437[r.byte], r.glyph) << (int)r.byte;
}

/*
 * Every glyph is one well-formed UTF-8 character that is no control: no
 * C0 byte, no DEL, and no C1 character (U+0080 to U+009F, which a terminal
 * may take as the start of a control sequence).
 */
TEST(glyphs, noglyphisacontrol)
{
	int b;

	for (b = 0; b < 256; b++) {
		const unsigned char *g = (const unsigned char *)cp437[b];
		size_t n = strlen(cp437[b]), want, i;
		unsigned long cp;

		ASSERT_GT(n, 0u) << b;
		if (g[0] < 0x80) {
			want = 1;
			cp = g[0];
		} else if ((g[0] & 0xe0) == 0xc0) {
			want = 2;
			cp = g[0] & 0x1f;
		} else {
			ASSERT_EQ(g[0] & 0xf0, 0xe0) << b;
			want = 3;
			cp = g[0] & 0x0f;
		}
		ASSERT_EQ(n, want) << b;
		for (i = 1; i < n; i++) {
			ASSERT_EQ(g[i] & 0xc0, 0x80) << b;
			cp = cp << 6 | (g[i] & 0x3f);
		}
		EXPECT_TRUE(cp >= 0x20 && cp != 0x7f && !(cp >= 0x80 && cp < 0xa0)) << b;
	}
}

}  // namespace
