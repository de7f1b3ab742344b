// Threads of their own for work that does not go through a queue (WorkerQueue.h). The system
// does not always give one: under a limit of processes (the user's processes and threads
// together, or the system's) or without memory for its stack it refuses it. The work is then
// refused or done another way, and told with its reason where the user asked for it
// (NotMadeReason): the program goes on.
//
//     if (const int error = platform::system::StartThread([...] { ... }))
//         Refuse("ingen tråd kunde startas ... (" + platform::system::NotMadeReason(error) + ").");
//
// Standard library only.
#pragma once

#include <functional>
#include <string>

namespace platform::system {

// Runs the work on a detached thread of its own: 0 when the thread runs; else why none could be
// made (an errno: EAGAIN under a limit of processes, ENOMEM), the work destroyed unrun here.
int StartThread(std::function<void()> work);

// Why no thread or no copy of the process (ChildProcess.h) could be made, in Swedish, from its
// errno: "för många processer är igång".
std::string NotMadeReason(int error);

} // namespace platform::system
