#include <csignal>

#include "namecase.h"

int
main(void)
{
	/*
	 * A console that goes away (a closed pipe) must not stop the run
	 * between a user's record and its index entry: its text is dropped.
	 */
	signal(SIGPIPE, SIG_IGN);
	return namecase();
}
