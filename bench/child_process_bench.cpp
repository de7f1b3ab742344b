// What a copy of the process (RunInChild) costs the thread that goes on working: the copy itself,
// made beside a resident project of 128 and 512 MB, and the writes of that thread to 16 MB it
// had before the copy (its heap, as the window's thread touches it in a paint), once beside a
// living copy (each page copied on its first write) and once with none (the same pages, the same
// writes). On a virtual machine each such fault is far dearer than on bare hardware.
#include "platform/system/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kWritten = 16u << 20;

// Memory of the given size, every page resident.
std::vector<char> Resident(size_t bytes)
{
    std::vector<char> memory(bytes);
    for (size_t i = 0; i < bytes; i += kPage)
        memory[i] = char(i / kPage);
    return memory;
}

// A byte of each page changed: the thread's writes after the copy.
void WritePages(std::vector<char>& memory)
{
    for (size_t i = 0; i < memory.size(); i += kPage)
        ++memory[i + 1];
    benchmark::DoNotOptimize(memory.data());
}

void BM_CopyOfAProcess(benchmark::State& state)
{
    const std::vector<char> project = Resident(size_t(state.range(0)) << 20);
    const std::function<int()> work = [] { return 0; };
    for (auto _ : state) {
        const platform::system::ChildEnd end = platform::system::RunInChild(work, nullptr);
        if (end.how != platform::system::ChildEnd::How::kExited) {
            state.SkipWithError("no copy was made");
            break;
        }
    }
}
BENCHMARK(BM_CopyOfAProcess)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// The thread's writes to its heap, beside a living copy (besideACopy) or with none.
void Writes(benchmark::State& state, bool besideACopy)
{
    std::vector<char> heap = Resident(kWritten);
    for (auto _ : state) {
        state.PauseTiming();
        int ready[2], end[2];
        if (pipe(ready) != 0 || pipe(end) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        // The copy says it has started, then lives until the writes are done: the end's pipe
        // closed by this side.
        const std::function<int()> work = [&] {
            close(end[1]);
            char byte = 1;
            if (write(ready[1], &byte, 1) != 1)
                return 1;
            return read(end[0], &byte, 1) < 0 ? 1 : 0;
        };
        std::thread copy;
        char byte = 0;
        bool made = true;
        if (besideACopy) {
            // The copy writes 1 once started; a 0 after RunInChild's return tells that none came.
            copy = std::thread([&] {
                platform::system::RunInChild(work, nullptr);
                const char none = 0;
                if (write(ready[1], &none, 1) != 1) { }
            });
            made = read(ready[0], &byte, 1) == 1 && byte == 1;
        }
        if (made) {
            state.ResumeTiming();
            WritePages(heap);
            state.PauseTiming();
        }
        close(end[1]);
        if (copy.joinable())
            copy.join();
        for (int fd : { ready[0], ready[1], end[0] })
            close(fd);
        if (!made) {
            state.SkipWithError("no copy was made");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kWritten));
}

void BM_WritesWithoutACopy(benchmark::State& state)
{
    Writes(state, false);
}
void BM_WritesBesideACopy(benchmark::State& state)
{
    Writes(state, true);
}
BENCHMARK(BM_WritesWithoutACopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritesBesideACopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
