/*
 * The restore's banner and prompt, as both the tests on the in-memory
 * host and those on the built program expect them.
 */
#ifndef RESTOREWORDS_H
#define RESTOREWORDS_H

#include <string>

/* The restore's banner and prompt, for the copy beside the files (dir empty) or in dir, and its first line. */
inline std::string
backbanner(const std::string &dir = "")
{
	return "namecase --restore: put back the handles namecase changed in USER.LST and\r\n" +
	    (dir.empty() ? std::string("USER.IDX, from USER.LST.bak and USER.IDX.bak beside them.\r\n") :
			   "USER.IDX, from the copy of them in " + dir + ".\r\n") +
	    "Only a handle that still holds exactly what namecase made of the copy's is\r\n"
	    "put back; every other byte of the files stays as it is.\r\n\r\n"
	    "Continue [y/N]: ";
}

#endif
