#pragma once
// Lets a test make thread creation fail, as under a limit of processes: the pthread_create this
// header defines is found before the C library's. Include it in one file of a test program.
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

static std::atomic<bool> gFailThreadCreation { false };

extern "C" int pthread_create(
    pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (gFailThreadCreation)
        return EAGAIN;
    return real(thread, attr, start, arg);
}
