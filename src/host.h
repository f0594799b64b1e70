/*
 * The host services the run stands on: the console and files by handle.
 * host.cpp provides them on POSIX systems; a test build links its own in
 * their place.
 */
#ifndef HOST_H
#define HOST_H

#include <cstddef>
#include <cstdint>

/*
 * Console.  Output is buffered until hflush, which hkey does before it
 * waits.  hputs writes the program's own texts exactly; hputtext writes
 * n bytes of text that came from the files (a handle, a path).
 */
void hputs(const char *text);
void hputtext(const char *text, size_t n);
void hflush(void);

/* One key, unechoed and without Enter: 0 to 255, or -1 at end of input. */
int hkey(void);

/*
 * Files by handle.  hopen opens an existing file for reading and writing,
 * never creating it; path is the text the board gives, mapped to a host
 * name here.  A negative handle means it could not be opened; hexplain
 * then prints whatever the host can add to the program's "not found".
 * hread and hwrite move exactly n bytes: hread returns fewer only at end
 * of file.  All return -1 on failure, with the system's words for it in
 * hreason().
 */
int hopen(const char *path);
void hexplain(void);
long hread(int h, void *buf, long n);
long hwrite(int h, const void *buf, long n);
int hseek(int h, int64_t offset);
int hclose(int h);
const char *hreason(void);

#endif
