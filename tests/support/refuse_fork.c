// Preloaded into the built program by tests (LD_PRELOAD=<build>/refuse_fork.so): while the file
// named by VT_TEST_REFUSE_FORK_FILE exists, fork() fails with EAGAIN, as it does under a limit of
// processes or a system that commits no more memory. "<file>.refused" is made at each refusal.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

pid_t fork(void)
{
    static pid_t (*next)(void) = NULL;
    if (!next)
        next = (pid_t(*)(void))dlsym(RTLD_NEXT, "fork");
    const char* refuse = getenv("VT_TEST_REFUSE_FORK_FILE");
    if (refuse && access(refuse, F_OK) == 0) {
        char refused[4096];
        snprintf(refused, sizeof refused, "%s.refused", refuse);
        const int fd = open(refused, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
        errno = EAGAIN;
        return -1;
    }
    return next();
}
