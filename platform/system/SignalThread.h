// The signals that ask the program to end (SIGTERM, SIGINT, SIGHUP), noticed on a thread of
// their own whatever the other threads are doing. Their handler only writes the signal's number
// to a pipe that the thread reads. They are not blocked on the other threads instead (for
// sigwaitinfo or a signalfd): a blocked signal stays blocked in the programs this one starts,
// which would then not end at SIGTERM.
#pragma once

#include <initializer_list>

namespace platform::system::SignalThread {

// Runs on the thread, one signal at a time, in the order they came.
using Callback = void (*)(int signal);

// From now on each of the signals (SIGTERM, SIGINT, SIGHUP; others are passed over) calls back
// on the thread "Signaler", made at the first start. False when the pipe or the thread could not
// be made: the signals are then left as they were.
bool Start(std::initializer_list<int> signals, Callback callback);
// The signals get back the handlers they had before Start; a callback under way is waited for.
void Stop();

} // namespace platform::system::SignalThread
