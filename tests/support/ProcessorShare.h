// How much longer work of an ordinary thread takes on this machine at the moment than on an idle
// one: a thread of the test's, of ordinary priority as a program's main thread is, works for a
// moment every few hundred milliseconds and reads the processor time it got in that moment. On a
// machine with other work, the window's thread gets only that share of a processor too, and work
// that takes it 50 ms on an idle machine takes it 50 ms divided by the share. A test that holds
// the window's answers to a bound measures this beside what it holds, in the same moments.
// Header only.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

class ProcessorShare {
public:
    // Starts looking: a 25 ms moment of work every 250 ms (a tenth of one processor).
    ProcessorShare()
        : thread_([this] { Look(); })
    {
    }
    ~ProcessorShare() { Stop(); }
    ProcessorShare(const ProcessorShare&) = delete;
    ProcessorShare& operator=(const ProcessorShare&) = delete;

    // Stops looking and answers how many times longer work took than it would on an idle
    // machine: the median over the moments looked at, 1 at the least (and when none was), 8 at
    // the most.
    double Stop()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        if (shares_.empty())
            return 1;
        std::vector<double> sorted = shares_;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double share = sorted[sorted.size() / 2];
        return share <= 1.0 / 8 ? 8 : std::max(1.0, 1 / share);
    }

private:
    static double ThreadSeconds()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    void Look()
    {
        using Clock = std::chrono::steady_clock;
        std::unique_lock<std::mutex> hold(lock_);
        while (!stopping_) {
            hold.unlock();
            const auto start = Clock::now();
            const double cpu = ThreadSeconds();
            while (Clock::now() - start < std::chrono::milliseconds(25)) { }
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            shares_.push_back(std::min(1.0, (ThreadSeconds() - cpu) / wall));
            hold.lock();
            wake_.wait_for(hold, std::chrono::milliseconds(225), [this] { return stopping_; });
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<double> shares_; // written by the looking thread, read once it has ended
    std::thread thread_;
};
