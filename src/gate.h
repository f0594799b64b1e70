/*
 * The console gate, for the hosts.  A standard output that is a file on
 * disk could be one of the board's files (namecase >> DATA/USER.IDX), so
 * its text is held until hconsoleok (host.h); the gate implements
 * hputs, hputtext, hputname, hflush and hconsoleok over consolesys.h,
 * and each host's hkey and hopen ask it the rest.
 */
#ifndef GATE_H
#define GATE_H

/* Which console streams go into a file the run refused: gateinto's which. */
enum { intoout = 1, intoerr = 2 };

/* Whether standard output's text is held. */
bool gateholding(void);

/* What is held, shown on the terminal the key comes from: 0, or -1 when it can't be. */
int gateprompt(void);

/* The key is asked for now: what is held from here on, the run's reason for stopping, is the tail for standard error. */
void gatekey(void);

/*
 * Standard output or error (which: intoout, intoerr or both) goes into
 * the board file just refused: nothing more is written to it, and what
 * was held for standard output never goes there.  Returns the reason,
 * which says which; the run's text says it on the other stream.
 */
const char *gateinto(int which);

#endif
