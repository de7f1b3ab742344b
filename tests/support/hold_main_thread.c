// Preloaded into the built program by tests (LD_PRELOAD=<build>/hold_main_thread.so): while the
// file named by VT_TEST_HOLD_FILE exists, the program's main thread is held in its loop's wait
// for events, as a main thread that does not turn its loop again for as long. The loop's wait
// is told by what it waits on: more than one descriptor and not at once (a wait for one reply of
// the X server watches one). "<file>.held" is made when the thread is held.
//
// While the file named by VT_TEST_HOLD_PAINT_FILE exists, the main thread is held working in
// the first text the program's own text layer draws (a paint of a page that takes long): it
// computes until the file goes, and "<file>.held" is made then.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void MarkHeld(const char* hold)
{
    char held[4096];
    snprintf(held, sizeof held, "%s.held", hold);
    const int fd = open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    static int (*next)(struct pollfd*, nfds_t, int) = NULL;
    if (!next)
        next = (int (*)(struct pollfd*, nfds_t, int))dlsym(RTLD_NEXT, "poll");
    const char* hold = getenv("VT_TEST_HOLD_FILE");
    if (hold && count > 1 && timeout != 0 && getpid() == gettid() && access(hold, F_OK) == 0) {
        MarkHeld(hold);
        const struct timespec step = { 0, 10 * 1000 * 1000 };
        while (access(hold, F_OK) == 0)
            nanosleep(&step, NULL);
    }
    return next(fds, count, timeout);
}

// Whether the code at the address is the program's own (not a library's, GTK's say).
static int InProgram(const void* address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return 0;
    const char* slash = strrchr(info.dli_fname, '/');
    return strcmp(slash ? slash + 1 : info.dli_fname, "vorantel") == 0;
}

void pango_cairo_show_layout(void* cr, void* layout)
{
    static void (*next)(void*, void*) = NULL;
    if (!next)
        next = (void (*)(void*, void*))dlsym(RTLD_NEXT, "pango_cairo_show_layout");
    const char* hold = getenv("VT_TEST_HOLD_PAINT_FILE");
    if (hold && getpid() == gettid() && InProgram(__builtin_return_address(0))
        && access(hold, F_OK) == 0) {
        MarkHeld(hold);
        // Working, not waiting: the thread never sleeps until the file goes.
        struct timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        volatile unsigned long spin = 0;
        do {
            for (int i = 0; i < 100000; ++i)
                ++spin;
            clock_gettime(CLOCK_MONOTONIC, &now);
        } while (access(hold, F_OK) == 0 && now.tv_sec - start.tv_sec < 120);
    }
    next(cr, layout);
}
