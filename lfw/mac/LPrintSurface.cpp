#include "lfw/mac/LPrintSurface.h"

#include "lfw/gen/LSignalObject.h"
#include "lfw/ios/LEventQueue.h"
#include "lfw/ios/LProcessThread.h"
#include "lfw/ios/LThread.h"
#include "lfw/mac/LAlert.h"
#include "lfw/mac/LPrintToFile.h"
#include "lfw/mac/LProgressDialog.h"
#include "platform/print/Print.h"
#include "platform/system/Threads.h"
#include "platform/system/WorkerQueue.h"
#include "platform/ui/LModalLoop.h"
#include "platform/ui/LRunLoop.h"
#include "platform/ui/LView.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
// StartPage outside a document.
constexpr int kErrorNoDocument = -30870;
constexpr int kErrorCancelled = -128; // the user stopped the print
// How often a stopped print's last painted slice is looked for when its signal cannot be waited on.
constexpr unsigned int kPaintedPollMs = 100;

// Exact, not rounded: a custom paper such as a disc printer's tray keeps its size to the
// hundredth of a millimetre, so the tray's page is where the tray is.
double PointsFromMm(double mm)
{
    return mm / 25.4 * 72.0;
}

// The part of a print that its worker and the window's thread share. The worker has the pages
// painted, says so, finishes the document and says so; the window's thread waits for both, and
// may stop waiting for the second when the user stops the print: the document, held here and by
// the worker, is then let go of on the worker, which by then touches nothing else.
struct LPrintWork {
    LSignalObject painted, finished;
    std::atomic<bool> paintingDone { false };
    std::atomic<int> finishResult { 0 };
};

// The thread of a print: it starts with the window's thread's scheduling, as the export's do,
// runs nicer than it (once its pages are painted, when it paints them: GoBelowWindow), and
// deletes itself at its end.
class LPrintWorker : public LDetachedThread {
public:
    static constexpr int kNiceness = platform::system::WorkerQueue::kAwaitedNiceness;

    LPrintWorker(std::function<void()> job, bool belowWindow)
        : LDetachedThread("Utskrift")
        , fJob(std::move(job))
        , fBelowWindow(belowWindow)
    {
    }

    // Below the window's thread, which then answers at once however long the document takes to
    // be written. Not while the pages are painted: the painting takes the text lock and the
    // libraries' own locks (fonts, the memory allocator's) thousands of times a page, and a
    // thread held back by its niceness while it holds one of them would have the window's
    // thread wait for its next turn (hundreds of ms on a loaded machine, for every expose).
    static void GoBelowWindow() { setpriority(PRIO_PROCESS, 0, kNiceness); }

protected:
    void ThreadFunction() override
    {
        if (fBelowWindow)
            GoBelowWindow();
        fJob();
        // What the job held goes before the thread is counted as ended.
        fJob = nullptr;
    }

private:
    std::function<void()> fJob;
    bool fBelowWindow;
};

// The threads of prints: one for each print under way, and for a stopped print the one still
// letting go of its document or taking back what it gave the print system. Those still running
// when the program ends are waited for: each ends at the picture it is writing, and the
// hand-overs, told to quit first, give up within seconds.
struct LPrintThreads {
    LDetachedThreadsOwner owner;
    std::mutex mutex;
    std::vector<platform::print::HandOverStop*> handOvers; // under way

    ~LPrintThreads()
    {
        {
            std::lock_guard<std::mutex> hold(mutex);
            for (platform::print::HandOverStop* stop : handOvers)
                stop->RequestQuit();
        }
        // Waited for here, while the list they take themselves off stands.
        owner.StopThreadsNow();
    }
};

LPrintThreads& PrintThreads()
{
    static LPrintThreads threads;
    return threads;
}

// Runs the job on a print's thread of its own (below the window's thread from the start, or
// from where the job says so): 0, else the errno of why none could be made.
int StartPrintWorker(std::function<void()> job, bool belowWindow = true)
{
    auto* worker = new LPrintWorker(std::move(job), belowWindow);
    LDetachedThreadsOwner& owner = PrintThreads().owner;
    owner.Link(worker);
    if (const int error = worker->StartDetached(owner, LThread::GetPriority(pthread_self()))) {
        owner.Destruct(worker);
        return error;
    }
    return 0;
}

// Where the user was when a print began: the modal window then innermost, how deep the modal
// runs and the loop were.
struct LPrintPlace {
    int depth = 0;
    LNativeWindow* window = nullptr; // compared, never used
    unsigned count = 0;
    int loopDepth = 0;

    static LPrintPlace Now()
    {
        return { LModalLoop::Depth(), LModalLoop::ModalWindow(), LModalCounter::Count(),
            g_main_depth() };
    }
    bool operator==(const LPrintPlace&) const = default;
};

// Texts about prints that ended after the window's thread went on, with where they began. Main
// thread.
struct LLateText {
    std::string text;
    LPrintPlace place;
};

std::vector<LLateText>& LateTexts()
{
    static std::vector<LLateText> texts;
    return texts;
}

void TellLateTexts(LRunLoopTimer*, void*);

LRunLoopTimer& LateTextsTimer()
{
    static LRunLoopTimer timer(TellLateTexts, nullptr);
    return timer;
}

// Tells each late text once the user is where its print began (nothing opened over it since) or
// nowhere in particular (no modal window, no wait): never over a question or a dialog opened
// meanwhile. Those that wait are looked at again a moment later.
void TellLateTexts(LRunLoopTimer*, void*)
{
    static bool telling = false; // a text shows: the others come after it
    if (telling)
        return;
    telling = true;
    std::vector<LLateText>& texts = LateTexts();
    for (size_t i = 0; i < texts.size();) {
        if (LModalLoop::Busy() && !(LPrintPlace::Now() == texts[i].place)) {
            ++i;
            continue;
        }
        const std::string text = std::move(texts[i].text);
        texts.erase(texts.begin() + std::ptrdiff_t(i));
        LAlert alert(nullptr, text.c_str(), "Skriv ut");
        alert.type = 2;
        alert._Run();
        i = 0;
    }
    telling = false;
    if (!texts.empty())
        LateTextsTimer().Arm(250);
}

// The progress window of a print. "Avbryt" stops the print but the window stays, its button
// off, until the print has stopped: until then no other window takes input, so no second print
// starts inside this one.
class LPrintProgress : public LProcessDialogRunInterface {
public:
    using LProcessDialogRunInterface::LProcessDialogRunInterface;
    using LProgressDialog::Close;

    void Close() override
    {
        LProgressDialog::Close();
        SetStatus(LProcessThread::kStoppingText, 0);
    }
};

} // namespace

// Bridges the print session to the surface and the application's print function.
class LPrintSurfaceDelegate : public platform::print::Delegate {
public:
    LPrintSurfaceDelegate(
        LPrintSurface& surface, LView* owner, LPrintFunction& function, LPrintSettings& settings)
        : mSurface(surface)
        , mOwner(owner)
        , mFunction(function)
        , mSettings(settings)
        , mPlace(LPrintPlace::Now())
    {
    }

    bool Confirm(platform::print::Choices& choices) override
    {
        LPrintSettings& s = mSettings;
        s.paperWidth = float(choices.paperWidth * kMmPerPoint);
        s.paperHeight = float(choices.paperHeight * kMmPerPoint);
        s.paperSizeKnown = true;
        mSurface.mImageableX = choices.imageableX;
        mSurface.mImageableY = choices.imageableY;
        mSurface.mPaperWidth = choices.paperWidth;
        mSurface.mPaperHeight = choices.paperHeight;
        mSurface.GetPrintPaperMargins();
        s.marginX = float(std::trunc(mSurface.mMarginX * mSurface.mMarginScale) * kMmPerPoint);
        s.marginY = float(std::trunc(mSurface.mMarginY * mSurface.mMarginScale) * kMmPerPoint);
        s.imageableWidth = float(choices.imageableWidth * kMmPerPoint);
        s.imageableHeight = float(choices.imageableHeight * kMmPerPoint);
        s.imageableSizeKnown = true;
        s.orientation
            = choices.landscape ? LPaperSizeOrientationLandscape : LPaperSizeOrientationPortrait;
        char name[260];
        std::strncpy(name, choices.paperName.c_str(), sizeof name - 1);
        name[sizeof name - 1] = '\0';
        s.paperSize = LPaperSizeGetIDFromName(name);
        s.copies = choices.copies;
        s.firstPage = choices.firstPage;
        s.lastPage = choices.lastPage;
        mImageableWidth = choices.imageableWidth;
        mImageableHeight = choices.imageableHeight;
        return mFunction.CanPrint(mOwner, s);
    }

    platform::print::Result Print(const std::shared_ptr<platform::print::Document>& document,
        const platform::print::Choices&, std::string& error) override
    {
        using platform::print::Result;
        // From here on painting, writing and handing the document over run under a progress
        // window whose "Avbryt" stops the print; DoPrint closes it once the print system has
        // the document.
        mProgress = std::make_unique<LPrintProgress>("Skriver ut");
        if (mProgress->_Open(mOwner, false)) {
            mProgress->OpenModalWindow();
            mProgress->SetStatus("Skriver ut", 0);
            mProgress->SetProgressIndeterminateOn();
            mSurface.mProgress = mProgress.get();
        } else {
            mProgress.reset();
        }
        mSurface.mPageWidth = int(std::lround(mImageableWidth));
        mSurface.mPageHeight = int(std::lround(mImageableHeight));
        mSurface.SetSurfaceSize(mSurface.mPageWidth, mSurface.mPageHeight);
        mSurface.mContext.SetClientRect(
            0, 0, int16_t(mSurface.mPageWidth), int16_t(mSurface.mPageHeight));
        mSurface.mPagesStarted = 0;
        mSurface.mFailedPageStarts = 0;
        mSurface.mDocument = document.get();

        auto work = std::make_shared<LPrintWork>();
        LPrintSurface& surface = mSurface;
        LPrintFunction& function = mFunction;
        const int notStarted = StartPrintWorker(
            [work, doc = std::shared_ptr(document), &surface, &function]() mutable {
                // The caller's surface and function are used until the pages are painted, and
                // never after: the window's thread waits for that much in any case.
                do {
                    function.Print(surface);
                    // A page the painter left open is ended with the document.
                    while (surface.mOpenPages > 0 && surface.mContext.GetPlatformContext())
                        surface.LPrintSurface::EndPage();
                } while (!doc->Stopped() && doc->NextPass());
                work->paintingDone.store(true, std::memory_order_release);
                work->painted.Signal();
                // The copy of the process that writes the texts out runs as this thread does.
                LPrintWorker::GoBelowWindow();
                work->finishResult.store(doc->Finish(), std::memory_order_release);
                // Let go of before the window's thread hears of it: the one that holds the
                // document last destroys it, and with it the page's hold on the pictures.
                doc.reset();
                work->finished.Signal();
            },
            false);
        if (notStarted) {
            mSurface.mDocument = nullptr;
            error = platform::print::FailureText("ingen tråd kunde startas för utskriften ("
                + platform::system::NotMadeReason(notStarted) + ").");
            return Result::Failed;
        }
        if (!Wait(work->painted)) {
            // Stopped: no more pages start, and the page under way ends at the slice it paints
            // (the painter asks IsStopped between slices); the document is left to its worker.
            document->Stop();
            if (mProgress)
                mProgress->SetStatus(LProcessThread::kStoppingText, 0);
            LEventQueueRunUntilSignalOrStopConditionOrTimeout(
                work->painted, [] { return false; }, false, 0);
            // The application's quitting ends that wait too, and would then take the caller's
            // surface and function (and the project they paint) away from under the worker:
            // the rest of the slice is waited for without turning the loop.
            while (!work->paintingDone.load(std::memory_order_acquire))
                work->painted.WaitSignal(kPaintedPollMs);
        }
        (void)work->paintingDone.load(std::memory_order_acquire);
        mSurface.mDocument = nullptr;
        if (document->Stopped())
            return Result::Cancelled;
        if (!Wait(work->finished)) {
            // Stopped while the document is written: it is not printed, and its worker ends
            // at the picture it is writing, on its own.
            document->Stop();
            return Result::Cancelled;
        }
        if (work->finishResult.load(std::memory_order_acquire) == 0)
            return Result::Printed;
        if (document->Stopped())
            return Result::Cancelled;
        error = document->GetErrorText();
        return Result::Failed;
    }

    bool HandOver(std::function<void(const platform::print::HandOverStop& stop)> job) override
    {
        struct HandOverWork {
            LSignalObject answered;
            platform::print::HandOverStop stop;
        };
        auto work = std::make_shared<HandOverWork>();
        // The work outlives its job: the thread holds it.
        work->stop.answered = [answered = &work->answered] { answered->Signal(); };
        work->stop.tell = [place = mPlace](const std::string& text) {
            LRunLoop::Post([late = LLateText { text, place }]() mutable {
                LateTexts().push_back(std::move(late));
                TellLateTexts(nullptr, nullptr);
            });
        };
        if (StartPrintWorker([work, job = std::move(job)] {
                LPrintThreads& threads = PrintThreads();
                {
                    std::lock_guard<std::mutex> hold(threads.mutex);
                    threads.handOvers.push_back(&work->stop);
                }
                job(work->stop);
                work->answered.Signal();
                std::lock_guard<std::mutex> hold(threads.mutex);
                std::erase(threads.handOvers, &work->stop);
            })) {
            job(work->stop);
            return true;
        }
        if (Wait(work->answered))
            return true;
        // Stopped (or the application quits): the progress window goes at once, whatever the
        // print system does; the work takes back on its own what it gave the print system.
        work->stop.RequestStop();
        return false;
    }

    platform::print::Result WriteFile(const std::string& path,
        const std::shared_ptr<platform::print::Document>& document, std::string& error) override
    {
        using platform::print::Result;
        struct Writing {
            std::shared_ptr<platform::print::Document> document; // holds the file open
            std::string path, failure;
            bool stopped = false;
            std::atomic<bool> ended { false };
        };
        auto writing = std::make_shared<Writing>();
        writing->document = document;
        writing->path = path;
        const bool done = HandOver([writing](const platform::print::HandOverStop& stop) {
            writing->failure = LPrintToFileWrite(
                writing->document->GetFileDescriptor(), writing->path,
                [&stop] { return stop.Stopped(); }, writing->stopped);
            writing->document.reset();
            writing->ended.store(true, std::memory_order_release);
        });
        // The quit ended the wait first: the writing gives up on its own and leaves nothing.
        if (!writing->ended.load(std::memory_order_acquire))
            return Result::Cancelled;
        // Stopped: nothing is left, unless the file was in place before the stop was seen.
        if (writing->stopped || (!done && !writing->failure.empty()))
            return Result::Cancelled;
        error = writing->failure;
        return error.empty() ? Result::Printed : Result::Failed;
    }

    // Ends the progress window (after the print system is done with the document).
    void Finish()
    {
        mSurface.mProgress = nullptr;
        if (mProgress)
            mProgress->CloseModalWindow();
        mProgress.reset();
    }

private:
    // Waits for the signal with the loop turning: false when the user stopped the print first.
    bool Wait(const LSignalObject& signal)
    {
        if (!mProgress) {
            // Only the application's quitting ends this wait early.
            return LEventQueueRunUntilSignalOrStopConditionOrTimeout(
                       signal, [] { return false; }, false, 0)
                == 0;
        }
        return mProgress->ProcessWaitSignal(signal, LSIGNAL_WAIT_FOREVER) != LProcessResultStopped;
    }

    std::unique_ptr<LProcessDialogRunInterface> mProgress;
    LPrintSurface& mSurface;
    LView* mOwner;
    LPrintFunction& mFunction;
    LPrintSettings& mSettings;
    const LPrintPlace mPlace; // where the print began
    double mImageableWidth = 0, mImageableHeight = 0;
};

LPrintSurface::LPrintSurface()
{
    mContext.SetFont(LFontAttributes("Helvetica", 11.0f, 0));
}

LPrintSurface::~LPrintSurface()
{
    mContext.SetPlatformContext(nullptr);
    mContext.GetTransformStack().Clear();
}

void LPrintSurface::GetPrintPaperMargins()
{
    mMarginX = int(mImageableX);
    mMarginY = int(mImageableY);
}

bool LPrintSurface::IsStopped() const
{
    return mDocument && mDocument->Stopped();
}

int LPrintSurface::StartPage()
{
    if (!mDocument) {
        ++mFailedPageStarts;
        return kErrorNoDocument;
    }
    // Stopped from the progress window: no more pages.
    if (IsStopped()) {
        ++mFailedPageStarts;
        return kErrorCancelled;
    }
    int error = 0;
    cairo_t* cr = mDocument->BeginPage(error);
    if (!cr) {
        ++mFailedPageStarts;
        return error;
    }
    // The page context is in points from the paper's top-left corner, y down: that is the state
    // every transform reset returns to.
    mContext.SetPlatformContext(cr);
    // Pictures still to be written when the print is stopped are written as a pixel each.
    LPaintSurface::SetPageStop(mContext, &mDocument->StopFlag());
    mContext.SaveGState();
    mContext.RecordBaseTransform();
    ++mOpenPages;
    ++mPagesStarted;
    return 0;
}

int LPrintSurface::EndPage()
{
    if (!mContext.GetPlatformContext())
        return platform::print::Document::kErrorNoPage;
    mContext.RestoreGState();
    mContext.SetPlatformContext(nullptr);
    mContext.GetTransformStack().Clear();
    int result = mDocument ? mDocument->EndPage() : platform::print::Document::kErrorNoPage;
    if (mOpenPages > 0)
        --mOpenPages;
    return result;
}

bool LPrintSurface::DoPrint(
    LView* owner, LPrintFunction& function, LPrintTo to, LPrintSettings& settings)
{
    (void)to;
    double width = 0, height = 0;
    if (settings.imageableSizeKnown && settings.paperSizeKnown) {
        width = settings.paperWidth;
        height = settings.paperHeight;
    } else {
        if (settings.paperSize == LPaperSizeInvalid)
            return false;
        // The paper's true size (ids without a row give none).
        LPaperSizeGetPhysicalDimensionsMm(settings.paperSize, width, height);
    }
    platform::print::Request request;
    request.paperWidth = PointsFromMm(width);
    request.paperHeight = PointsFromMm(height);
    request.landscape = settings.orientation == LPaperSizeOrientationLandscape;
    request.firstPage = settings.firstPage;
    request.lastPage = settings.lastPage;
    // GTK's panel is answered by the quit as the program's own dialogs are.
    request.runDialog
        = [](GtkWidget* panel) { return LModalCounter::RunDialog(GTK_DIALOG(panel)); };

    LPrintSurfaceDelegate delegate(*this, owner, function, settings);
    std::string error;
    platform::print::Result result = platform::print::Run(
        owner ? owner->ExistingWidget() : nullptr, request, delegate, &error);
    delegate.Finish();
    // A print that failed is told, and so is one that waits for its stopped printer.
    const bool waiting = result == platform::print::Result::Waiting;
    if (result == platform::print::Result::Failed || waiting) {
        LAlert alert(owner, error.c_str(), "Skriv ut");
        alert.type = waiting ? 0 : 2;
        alert._Run();
    }
    // A page that could not be started is missing from the printed document. A print that went
    // to the printer's queue is done with, also when it waits there.
    return (result == platform::print::Result::Printed || waiting) && mFailedPageStarts == 0;
}

bool LPrinter::PrintToPrinterWithSettingsV(
    LView* owner, LPrintSettings& settings, LPrintFunction& function)
{
    LPrintSurface surface;
    return surface.DoPrint(owner, function, LPrintToPrinter, settings);
}
