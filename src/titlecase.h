/*
 * Letter case for handles.  Only the 26 ASCII letters change case; every
 * other byte, the upper half of the character set included, is left as it
 * is.
 */
#ifndef TITLECASE_H
#define TITLECASE_H

char locase(char ch);
char upcase(char ch);
void titlecase(char *name);

#endif
