// The main thread's gate: a thread that waits for it has it while the main thread paints (but
// not once a loop turned in the paint ran what it had), and has its turn although the main
// thread lets go only for moments between its work.
#include "platform/system/MainThreadGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace Gate = platform::system::MainThreadGate;

namespace {

// The test's thread holds the gate as the program's main thread does for as long as it lives.
struct HeldAsMain {
    HeldAsMain() { Gate::Hold(); }
    ~HeldAsMain() { Gate::Release(); }
};

void Work(std::chrono::microseconds length)
{
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {
    }
}

} // namespace

// Another thread takes the gate while the main thread is still painting; the paint's end waits
// until it gave it back.
TEST(MainThreadGate, AReaderTakesItWhileTheMainThreadPaints)
{
    HeldAsMain held;
    std::atomic<bool> taken { false }, given { false };
    {
        Gate::Painting painting;
        std::thread reader([&] {
            taken = Gate::Take(2000);
            if (taken) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                given = true;
                Gate::Give();
            }
        });
        reader.join();
    }
    EXPECT_TRUE(taken);
    EXPECT_TRUE(given);
}

// A loop turned inside a paint (what it runs may change the state) holds the gate again once its
// wait ends, for the rest of the paint.
TEST(MainThreadGate, ALoopTurnedInAPaintHoldsItAgain)
{
    HeldAsMain held;
    Gate::Painting painting;
    {
        Gate::Parked waiting;
    }
    bool taken = false;
    std::thread reader([&] {
        taken = Gate::Take(100);
        if (taken)
            Gate::Give();
    });
    reader.join();
    EXPECT_FALSE(taken);
}

// The main thread works and turns its loop in between (a wait that finds events at once, as a
// progress window's loop does): a thread that waits for the gate has it within a few turns.
TEST(MainThreadGate, AReaderHasItsTurnBetweenShortWaits)
{
    HeldAsMain held;
    std::atomic<bool> waiting { false }, taken { false };
    std::thread reader([&] {
        waiting = true;
        taken = Gate::Take(5000);
        if (taken)
            Gate::Give();
    });
    while (!waiting)
        std::this_thread::yield();
    int turns = 0;
    for (; turns < 2000 && !taken; ++turns) {
        { Gate::Parked parked; }
        Work(std::chrono::microseconds(500));
    }
    reader.join();
    EXPECT_TRUE(taken);
    std::printf("the reader had the gate after %d turns of the main thread\n", turns);
    EXPECT_LE(turns, 10);
}

// A thread reads for long a slice at a time, having taken the gate while the main thread was
// parked; the main thread waits for it to go on: the reader gives it back at the end of its slice
// (Yield), and reads on only once the main thread has had it and is parked again.
TEST(MainThreadGate, AReaderYieldsToTheMainThreadAtItsNextSlice)
{
    HeldAsMain held;
    constexpr int kSlices = 1000;
    std::atomic<bool> taken { false }, ended { false }, mainHad { false };
    std::atomic<int> slices { 0 };
    bool yielded = false;
    std::thread reader;
    {
        Gate::Parked parked;
        reader = std::thread([&] {
            if (Gate::Take(5000)) {
                taken = true;
                // Until the main thread waits for it.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!Gate::Wanted() && std::chrono::steady_clock::now() < end)
                    std::this_thread::yield();
                while (slices < kSlices && !mainHad) {
                    Work(std::chrono::microseconds(1000));
                    ++slices;
                    yielded = Gate::Yield() || yielded;
                }
                Gate::Give();
            }
            ended = true;
        });
        while (!taken && !ended)
            std::this_thread::yield();
    }
    // The main thread has the gate back: the reader is between two slices.
    mainHad = true;
    const int before = slices;
    {
        Gate::Parked parked;
        reader.join();
    }
    EXPECT_TRUE(taken);
    EXPECT_TRUE(yielded);
    std::printf("the main thread had the gate back after %d of the reader's slices\n", before);
    EXPECT_EQ(before, 1) << "the reader held the gate past the slice in which it was wanted";
}
