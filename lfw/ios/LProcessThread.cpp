/*
 * Runs a job function on a worker thread and relays its error, status and progress reports to a
 * parent interface on the main thread. On the worker, LProcessThreadInterface records each report
 * on the thread, then posts a copy as a queued notification. EvQueuedNotifyData decodes the copy
 * and forwards it to the parent unless a stop was requested. Run waits for fDone through the
 * parent, and Start returns at once and delivers the result through a posted kFinished.
 * RunLeavable keeps threads it gave up on in a process-wide list that later calls prune.
 */
#include "lfw/ios/LProcessThread.h"

#include "lfw/ios/LEventQueue.h"
#include "platform/system/Threads.h"
#include "platform/ui/LEventHub.h"
#include "platform/ui/LModalLoop.h"
#include "platform/ui/LRunLoop.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The parent of a job waited for without a window: every wait turns the loop, and only the
// application's quitting stops the job.
class LoopTurningWait final : public LProcessInterface {
public:
    bool IsToStop() override { return fWait.Stopped(); }
    LProcessResult ProcessWait(unsigned int ms) override
    {
        // Only a return of 1 maps to stopped; every other return, a timeout included, counts as
        // success. The timeout applies unless ms is LSIGNAL_WAIT_FOREVER.
        return LEventQueueRunUntilStopConditionOrTimeout(Stop(), ms != LSIGNAL_WAIT_FOREVER, ms)
                == 1
            ? LProcessResultStopped
            : LProcessResultSuccess;
    }
    LProcessResult ProcessWaitSignal(LSignalObjectRef signal, unsigned int ms) override
    {
        // The queue's return is cast straight to LProcessResult, so its codes must line up with
        // that enum's values.
        return LProcessResult(LEventQueueRunUntilSignalOrStopConditionOrTimeout(
            signal, Stop(), ms != LSIGNAL_WAIT_FOREVER, ms));
    }
    LProcessResult ProcessWaitSignalObjectGroup(LSignalObjectGroup& group, unsigned int ms) override
    {
        return LProcessResult(LEventQueueRunUntilGroupSignalledOrStopConditionOrTimeout(
            group, Stop(), ms != LSIGNAL_WAIT_FOREVER, ms));
    }

private:
    LEventQueueStopCondition Stop()
    {
        // Captures this, so the condition must not be used after this wait object is gone.
        return [this] { return fWait.Stopped(); };
    }
    LModalWait fWait;
};

// Copies at most size - 1 bytes, cut at a character boundary.
void _CopyCut(char* out, size_t size, const char* text)
{
    // Precondition: size is at least 1, or size - 1 wraps. If the byte at the cut is a UTF-8
    // continuation byte (10xxxxxx), back up to its lead byte. For example, with size 4 and text
    // "ab" followed by a two-byte character, n starts at 3 on the character's second byte and
    // drops to 2, so "ab" is copied. A text that fits ends on its NUL, and nothing is cut.
    size_t n = strnlen(text, size - 1);
    while (n > 0 && text[n] != '\0' && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    memcpy(out, text, n);
    out[n] = '\0';
}

} // namespace

LProcessThreadInterface::LProcessThreadInterface(
    LProcessThread& thread, LQueuedNotifyDataHandler* handler)
    : LProcessInterfaceNested(thread)
    , fThread(thread)
    , fSender(handler)
{
}

void LProcessThreadInterface::SetError(const char* text)
{
    // The qualified call runs LThread's own version, not this override, and keeps the report on
    // the thread's state.
    fThread.LThread::SetError(text);
    // A null text becomes empty, so the payload always carries at least the NUL byte that
    // EvQueuedNotifyData checks for.
    if (!text)
        text = "";
    fSender.PostNotify(kError, text, strlen(text) + 1);
}

void LProcessThreadInterface::SetStatus(const char* text, int level)
{
    fThread.LThread::SetStatus(text, level);
    StatusRecord record {};
    // The text is cut to the fixed record, so every status payload has the exact size the receiver
    // requires.
    _CopyCut(record.text, sizeof record.text, text ? text : "");
    record.level = level;
    fSender.PostNotify(kStatus, &record, sizeof record);
}

void LProcessThreadInterface::SetProgress(double fraction)
{
    fThread.LThread::SetProgress(fraction);
    // Posted as the raw bytes of the double; the receiver accepts only a payload of exactly
    // sizeof(double).
    fSender.PostNotify(kProgress, &fraction, sizeof fraction);
}

void LProcessThreadInterface::SetProgressIndeterminateOn()
{
    fThread.LThread::SetProgressIndeterminateOn();
    fSender.PostNotify(kIndeterminateOn, nullptr, 0);
}

void LProcessThreadInterface::SetProgressIndeterminateOff()
{
    fThread.LThread::SetProgressIndeterminateOff();
    fSender.PostNotify(kIndeterminateOff, nullptr, 0);
}

namespace {

// Why a job could not be started, with the reason its thread could not be made.
std::string _NoThreadText(int error)
{
    return "Kunde inte starta en tråd för arbetet ("
        + platform::system::NotMadeReason(error ? error : EAGAIN) + ").";
}

} // namespace

LProcessThread::LProcessThread(LProcessInterface& parent, JobFunction function, void* job)
    : LThread("Jobb")
    , fParent(&parent)
    , fFunction(function)
    , fJob(job)
{
}

// Detaching first stops reports from reaching this object while it is destroyed. If the thread
// ever started, the wait for finished keeps it from outliving the object.
LProcessThread::~LProcessThread()
{
    DetachQueuedNotify();
    StopThreadSoon();
    if (GetStartedSignal().IsSignaled())
        GetFinishedSignal().WaitSignal(LSIGNAL_WAIT_FOREVER);
}

void LProcessThread::ThreadFunction()
{
    // The thread is its own handler, so reports posted through iface arrive in EvQueuedNotifyData
    // on the main thread.
    LProcessThreadInterface iface(*this, this);
    LProcessResult result = fFunction(iface, fJob);
    // The result is stored before kFinished is posted and before fDone is signalled, so both kinds
    // of waiter read the final value. The sender is detached before the signal, so no report is
    // posted after Run sees fDone.
    fResult = result;
    if (fPostsFinished)
        iface.PostFinished();
    iface.DetachSender();
    fDone.Signal();
}

LProcessResult LProcessThread::Run()
{
    fResult = LProcessResultError;
    LThread::Start(GetPriority(pthread_self()));
    // A job that already ran and ended still has its started signal set, so only a failed start
    // reaches this branch.
    if (!IsRunning() && !GetStartedSignal().IsSignaled()) {
        DetachQueuedNotify();
        fParent->SetError(_NoThreadText(GetStartError()).c_str());
        return LProcessResultError;
    }
    LProcessResult result;
    if (fParent->ProcessWaitSignalForever(fDone) != LProcessResultStopped) {
        // The job's last reports were posted before it signalled done: apply them (its error
        // text above all) before the handler is detached.
        LRunLoop::Flush();
        result = fResult;
    } else {
        StopThreadSoon();
        fParent->SetStatus(kStoppingText, 0);
        result = LProcessResultStopped;
        // Polls every 10 ms while turning the parent. For a leavable job, a stop at t=1000 ms
        // gives up at t>=1500 ms if the thread still runs, and fLeft is set.
        const long long leaveAt = LRunLoop::NowMs() + kLeaveAfterMs;
        while (IsRunning()) {
            if (fLeavable && LRunLoop::NowMs() >= leaveAt) {
                fLeft = true;
                break;
            }
            fParent->IsToStop(); // keeps the user interface turning
            usleep(10000);
        }
    }
    // Detaching drops any report a stopped job still had queued.
    DetachQueuedNotify();
    // A left thread still signals its end.
    if (!fLeft)
        fDone.Close();
    return result;
}

namespace {

// The threads left to their jobs, let go of once they have ended. Never destroyed: the program
// ends without waiting for a job that still waits on a share.
std::mutex gLeftLock;
std::vector<std::unique_ptr<LProcessThread>>& LeftThreads()
{
    static auto* left = new std::vector<std::unique_ptr<LProcessThread>>();
    return *left;
}

void LetGoOfEndedThreads(std::vector<std::unique_ptr<LProcessThread>>& left)
{
    // Destroyed outside the lock; each one's thread has ended, so none waits.
    std::vector<std::unique_ptr<LProcessThread>> ended;
    {
        std::lock_guard<std::mutex> hold(gLeftLock);
        // erase returns the next element, so the iterator advances only past kept entries.
        for (auto it = left.begin(); it != left.end();) {
            if ((*it)->IsRunning()) {
                ++it;
                continue;
            }
            // Moved into ended, whose destructor runs each thread's destructor once the lock has
            // been released.
            ended.push_back(std::move(*it));
            it = left.erase(it);
        }
    }
}

} // namespace

LProcessResult LProcessThread::RunLeavable(
    LProcessInterface& parent, JobFunction function, std::shared_ptr<void> job, bool* left)
{
    if (left)
        *left = false;
    LetGoOfEndedThreads(LeftThreads());
    auto thread = std::make_unique<LProcessThread>(parent, function, job.get());
    // fHeld keeps the shared job alive as long as this object, while function gets only the raw
    // pointer.
    thread->fHeld = std::move(job);
    thread->fLeavable = true;
    const LProcessResult result = thread->Run();
    if (!thread->fLeft)
        return result;
    if (left)
        *left = true;
    // A left thread is parked rather than destroyed here, since its destructor would wait for the
    // job that is still running.
    std::lock_guard<std::mutex> hold(gLeftLock);
    LeftThreads().push_back(std::move(thread));
    return result;
}

bool LProcessThread::Start(Finished finished)
{
    fResult = LProcessResultError;
    fPostsFinished = true;
    fFinished = std::move(finished);
    LThread::Start(GetPriority(pthread_self()));
    if (!IsRunning() && !GetStartedSignal().IsSignaled()) {
        // Cleared so that IsStarted reads false and finished is never called.
        fFinished = nullptr;
        fParent->SetError(_NoThreadText(GetStartError()).c_str());
        return false;
    }
    return true;
}

void LProcessThread::EvQueuedNotifyData(unsigned int code, const void* data, size_t length)
{
    if (code == LProcessThreadInterface::kFinished) {
        // The job has returned; finished may destroy this object, which waits the moment its
        // thread takes to end.
        Finished finished = std::move(fFinished);
        fFinished = nullptr;
        if (finished)
            finished(IsToStop() ? LProcessResultStopped : fResult);
        return;
    }
    // Reports other than kFinished are dropped once a stop has been requested.
    if (IsToStop())
        return;
    switch (code) {
    case LProcessThreadInterface::kError: {
        // The text and its NUL; never read past what was posted.
        const char* text = static_cast<const char*>(data);
        // Applied only when the last posted byte is NUL, so SetError never reads past the payload.
        if (text && length > 0 && text[length - 1] == '\0')
            fParent->SetError(text);
        break;
    }
    case LProcessThreadInterface::kStatus:
        if (data && length == sizeof(LProcessThreadInterface::StatusRecord)) {
            LProcessThreadInterface::StatusRecord record;
            // Copied into an aligned local and terminated again, in case the payload's text lacks
            // its NUL.
            memcpy(&record, data, sizeof record);
            record.text[sizeof record.text - 1] = '\0';
            fParent->SetStatus(record.text, record.level);
        }
        break;
    case LProcessThreadInterface::kProgress:
        if (data && length == sizeof(double)) {
            double fraction;
            memcpy(&fraction, data, sizeof fraction);
            fParent->SetProgress(fraction);
        }
        break;
    case LProcessThreadInterface::kIndeterminateOn:
        fParent->SetProgressIndeterminateOn();
        break;
    case LProcessThreadInterface::kIndeterminateOff:
        fParent->SetProgressIndeterminateOff();
        break;
    default:
        break; // unknown codes are dropped
    }
}

LProcessResult LProcessRunWhileLoopTurns(LProcessThread::JobFunction function, void* job)
{
    // With no loop to turn off the main thread, the job runs inline under a parent that ignores
    // reports.
    if (!LRunLoop::IsMainThread()) {
        LProcessInterfaceVoid quiet;
        return function(quiet, job);
    }
    LoopTurningWait parent;
    LEventHub::HoldInput();
    LProcessResult result;
    {
        LProcessThread thread(parent, function, job);
        result = thread.Run();
    }
    LEventHub::ReleaseInput();
    return result;
}
