// Preloaded into the built program by tests (LD_PRELOAD=<build>/hold_main_thread.so): while the
// file named by VT_TEST_HOLD_FILE exists, the program's main thread is held in its loop's wait
// for events, as a main thread that does not turn its loop again for as long. The loop's wait
// is told by what it waits on: more than one descriptor and not at once (a wait for one reply of
// the X server watches one). "<file>.held" is made when the thread is held.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    static int (*next)(struct pollfd*, nfds_t, int) = NULL;
    if (!next)
        next = (int (*)(struct pollfd*, nfds_t, int))dlsym(RTLD_NEXT, "poll");
    const char* hold = getenv("VT_TEST_HOLD_FILE");
    if (hold && count > 1 && timeout != 0 && getpid() == gettid() && access(hold, F_OK) == 0) {
        char held[4096];
        snprintf(held, sizeof held, "%s.held", hold);
        const int fd = open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
        const struct timespec step = { 0, 10 * 1000 * 1000 };
        while (access(hold, F_OK) == 0)
            nanosleep(&step, NULL);
    }
    return next(fds, count, timeout);
}
