#ifndef NAMECASE_H
#define NAMECASE_H

#include "options.h"

/*
 * The whole run, from the banner to the closing of the user files.
 * Returns the exit status: 0 when the run did its job or the operator
 * declined at the prompt, 1 when it could not (a file not found or
 * refused, a failed read, write, flush or close).
 */
int namecase(const options &o);

#endif
