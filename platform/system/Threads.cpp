/*
 * Starts work on detached threads, turning a failed start into an errno rather than an exception,
 * and that errno into a Swedish reason for the user.
 */
#include "platform/system/Threads.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace platform::system {

int StartThread(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
        return 0;
    } catch (const std::system_error& e) {
        // A system_error whose code is 0 is reported as EAGAIN, since 0 would tell the caller the
        // thread runs.
        return e.code().value() ? e.code().value() : EAGAIN;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
}

std::string NotMadeReason(int error)
{
    switch (error) {
    case EAGAIN: // a limit of processes for the user, or of the system
        return "för många processer är igång";
    case ENOMEM:
        return "det finns inte tillräckligt med minne";
    default:
        return std::strerror(error);
    }
}

} // namespace platform::system
