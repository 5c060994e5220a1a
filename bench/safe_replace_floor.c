/* The least a safe in-place replace can do, as a yardstick for the tools.

       safe_replace_floor FILE TEMP BACKUP [SIZE]

   Copies FILE unchanged into TEMP in the current directory, 256 KiB at a time
   with read and write, then puts the copy in FILE's place the way the tools
   do: an old BACKUP is erased, FILE is linked to BACKUP, and TEMP is renamed
   over FILE, so that FILE names the one text or the other at every moment.
   It pays what any such replace pays (the reads, the writes, the new file's
   writeback that ext4 starts on the rename) and does nothing else: no
   conversion, no lock, no owner or mode. Any failure ends it with status 1.

   With SIZE, TEMP gets SIZE bytes instead: FILE's, and where FILE is shorter,
   its last block again until there are SIZE. That is the floor of a
   conversion whose result is larger than its input (characters decoded into
   UTF-8): it reads what the conversion reads and writes what it writes. */

#define _POSIX_C_SOURCE 200809L  /* O_CLOEXEC, link */

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void fail(const char *what, const char *name) {
    fprintf(stderr, "safe_replace_floor: %s %s: %s\n", what, name, strerror(errno));
    exit(1);
}

static char block[256 * 1024];

static void writeAll(int to, const char *toName, size_t count) {
    for (size_t done = 0; done < count;) {
        ssize_t written = write(to, block + done, count - done);
        if (written < 0) {
            fail("writing", toName);
        }
        done += (size_t)written;
    }
}

/* Returns the bytes copied; `limit` (0: none) cuts the copy short. */
static unsigned long long copy(int from, const char *fromName, int to, const char *toName,
                               unsigned long long limit) {
    unsigned long long total = 0;
    size_t last = 0;
    for (;;) {
        ssize_t got = read(from, block, sizeof block);
        if (got < 0) {
            fail("reading", fromName);
        }
        if (got == 0) {
            break;
        }
        last = (size_t)got;
        if (limit != 0 && total + last > limit) {
            last = (size_t)(limit - total);
        }
        writeAll(to, toName, last);
        total += last;
    }
    while (limit != 0 && last != 0 && total < limit) {
        size_t count = limit - total < last ? (size_t)(limit - total) : last;
        writeAll(to, toName, count);
        total += count;
    }
    return total;
}

int main(int argc, char *argv[]) {
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: safe_replace_floor FILE TEMP BACKUP [SIZE]\n");
        return 2;
    }
    const char *file = argv[1], *temp = argv[2], *backup = argv[3];
    unsigned long long size = argc == 5 ? strtoull(argv[4], NULL, 10) : 0;

    int input = open(file, O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        fail("opening", file);
    }
    int output = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output < 0) {
        fail("creating", temp);
    }
    copy(input, file, output, temp, size);
    if (close(output) != 0) {
        fail("closing", temp);
    }
    if (close(input) != 0) {
        fail("closing", file);
    }

    if (unlink(backup) != 0 && errno != ENOENT) {  /* no old backup is the ordinary case */
        fail("erasing", backup);
    }
    if (link(file, backup) != 0) {
        fail("linking to", backup);
    }
    if (rename(temp, file) != 0) {
        fail("renaming over", file);
    }
    return 0;
}
