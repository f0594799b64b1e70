/*
 * Letter case for handles.  Only the 26 ASCII letters change case; every
 * other byte, the upper half of the character set included, is left as it
 * is.
 */
#ifndef TITLECASE_H
#define TITLECASE_H

#include <cstddef>

char locase(char ch);
char upcase(char ch);
void titlecase(char *name);

/* Whether the handle in a name field holds a lower-case ASCII letter. */
bool lowerin(const char *name);

/*
 * What the case rule loses of the handle old in making name of it:
 * flattens, a handle in mixed case whose capitals it lowers (McDonald,
 * Mcdonald); strands, one where a capital from 0x80 up (which the rule
 * leaves as it is) stands inside a word whose letters it lowers (GÜNTER,
 * GÜnter).
 */
bool flattens(const char *old, const char *name);
bool strands(const char *old, const char *name);

/* The length of the handle in a name field: up to its NUL, or the whole field. */
size_t handlelen(const char *field);

/* Whether two name fields hold one handle: the same bytes up to the NUL, whatever follows it. */
bool samehandle(const char *a, const char *b);

/*
 * Whether the handle in field now is what the case rule makes of the one
 * in was, or was itself, or as a write of the one over the other left
 * it when cut short part way: the first bytes the one's, the rest the
 * other's.
 */
bool madeof(const char *was, const char *now);

/*
 * Of the ways madeof allows, which: cutmade, what the case rule makes of
 * was up to a place and was from there (a write of the rule's over was,
 * cut short); cutback, was up to a place and the rule's from there (a
 * write of was over the rule's, cut short); or both, or 0.  A handle that
 * is was, or the rule's whole, is either.
 */
enum { cutmade = 1, cutback = 2 };
int splitof(const char *was, const char *now);

#endif
