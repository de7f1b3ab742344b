// Print sessions over GTK's print panel and print jobs. What it offers:
//
// - One shared print information (print settings and page setup) that every print starts from
//   and that keeps what the user last chose in the print panel (printer, paper, copies...).
// - Run: one modal print. The paper (a standard size when one matches, else a custom size such
//   as a disc printer's tray) and the orientation are set on the page setup, the panel is shown
//   (GtkPrintUnixDialog with its page-setup tab), the user's choices are read back and handed to
//   a confirmation callback. Then a print job is made for the printer chosen, with a Document
//   over an unnamed temporary file in the format the printer takes (PDF or PostScript; the
//   print-to-file printer writes the PDF, PostScript or SVG chosen in the panel). The document
//   callback has the pages painted into the document and the document finished, off the
//   window's thread where it likes, while the window goes on answering. The finished file is
//   handed to the print system and Run waits, the loop turning, until the print system has taken
//   it: a CUPS queue's with libcups on a thread (until a job holds the whole file; a refusal is
//   told with the print system's reason, and the user may stop it), the print-to-file printer's
//   local file by the application (Delegate::WriteFile), any other printer's through GTK
//   (GtkPrintJob).
// - Pages are painted between BeginPage and EndPage straight onto the document's surface, on a
//   cairo context whose user space is the paper's: points, origin at the sheet's top-left
//   corner, y down, whatever margins the printer or the page setup report. What the print
//   system leaves to the application (the copies a printer does not make itself, the pages
//   chosen by range or as odd or even, turning the page onto the sheet) the document does. The
//   page is printed at its own size: the panel offers no scale, and a print's settings hold
//   100 %, whatever an earlier print kept.
//
// Standard library, GTK and cairo; libcups, opened on first use, for CUPS queues.
#pragma once

#include <cairo.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace platform::print {

// What ends a hand-over to the print system early: stop when the user stops the print (the window's
// thread then goes on at once, and what the print system was given is taken back on the work's
// thread whenever the print system answers), quit when the application ends (it gives up within
// seconds). Set through RequestStop and RequestQuit, which also end a connection to the print
// system still being made.
struct HandOverStop {
    std::atomic<bool> stop { false };
    std::atomic<bool> quit { false };
    bool Stopped() const { return stop.load(std::memory_order_acquire); }
    bool Quit() const { return quit.load(std::memory_order_acquire); }
    void RequestStop()
    {
        stop.store(true, std::memory_order_release);
        std::atomic_ref<int>(connectStop).store(1);
    }
    void RequestQuit()
    {
        quit.store(true, std::memory_order_release);
        std::atomic_ref<int>(connectStop).store(1);
        std::atomic_ref<int>(connectQuit).store(1);
    }
    // The cancel flags libcups looks at while it connects: the first set at a stop or the quit,
    // the second at the quit only (a connection that takes back what was sent outlives a stop).
    mutable int connectStop = 0;
    mutable int connectQuit = 0;

    // The work has what the window's thread waits for: that thread goes on, and what the work
    // still does (taking back a job at the print system) holds no one.
    void Answer() const
    {
        if (answered)
            answered();
    }
    // Tells the user text (in Swedish), any thread, once the user is back at the window the print
    // was started from: what became of a print after the window's thread went on.
    void TellLater(const std::string& text) const
    {
        if (tell)
            tell(text);
    }
    // Set by the delegate before the work starts.
    std::function<void()> answered;
    std::function<void(const std::string& text)> tell;
};

// What the application asks for.
struct Request {
    double paperWidth = 0; // points; 0 by 0 keeps the paper last chosen
    double paperHeight = 0;
    bool landscape = false;
    int firstPage = 1; // 1-based; a range of 1 to 65535 or more prints every page
    int lastPage = 65535;
    std::string jobName = "Vorantel";
    // Runs the print panel (a GtkDialog) modally and answers its response; null runs it with
    // gtk_dialog_run. The application's own runner lets its quit answer the panel as it answers
    // its other dialogs.
    int (*runDialog)(GtkWidget* dialog) = nullptr;
};

// What the user chose in the panel (sizes in points, in the page's orientation).
struct Choices {
    double paperWidth = 0;
    double paperHeight = 0;
    double imageableX = 0; // the printable area's origin on the sheet (left and top margins)
    double imageableY = 0;
    double imageableWidth = 0; // the sheet less all four margins
    double imageableHeight = 0;
    bool landscape = false;
    // The paper's English name as print panels report it ("A4", "US Letter", ...); a size
    // without a standard name gives its own display name.
    std::string paperName;
    int copies = 1;
    int firstPage = 1;
    int lastPage = 1;
    std::string printerName;
};

// How a document's pages go onto the sheets of the file the print system is given.
struct Sheets {
    enum class Format { PDF, PostScript, SVG };
    Format format = Format::PDF;
    double paperWidth = 0; // the sheet upright, points
    double paperHeight = 0;
    double pageWidth = 0; // the sheet in the page's orientation, points
    double pageHeight = 0;
    // 0 portrait, 1 landscape (the sheet turned a quarter counter-clockwise), 2 portrait upside
    // down, 3 landscape the other way.
    int orientation = 0;
    // The page is turned onto the upright sheet here; otherwise the sheet takes the page's
    // orientation (a PDF page) or the printer turns it (PostScript).
    bool turn = false;
    double scale = 1;
    int copies = 1; // made here: the printer makes none of its own
    bool collate = false; // a document of several pages is made whole once for each copy
    int pageSet = 0; // 0 every page chosen, 1 the even ones of them, 2 the odd ones
    std::vector<std::pair<int, int>> ranges; // 0-based, inclusive; none: every page
    double fallbackResolution = 300; // dots per inch of what must be rasterised
};

// One print document: the pages painted straight onto a PDF, PostScript or SVG surface that
// writes an unnamed temporary file (nothing is left behind, whatever happens). One thread at a
// time uses it; Stop and Stopped may be called from any thread. A page is put onto the sheets
// (its copies made) when the next page begins or when the document is finished; that is where
// the surface writes the page's pictures, compressed, which takes seconds for photographs.
// Writing out texts is work with fonts, which this process does under the text lock, and takes
// seconds for many texts: from the first page that drew text on, the pages are kept (those after
// it as recordings) and written out when the document is finished, by a copy of the process
// (platform/system/ChildProcess.h), while the window's thread goes on drawing its own texts.
// When no copy can be made, the document fails with the reason: written here, it would hold the
// window's thread for all that while.
class Document {
public:
    // The file is made in folder; IsValid is false (the error text set) when it or the surface
    // cannot be made.
    Document(const Sheets& sheets, const std::string& folder);
    // Stops first (see Stop), so that an unfinished document is let go of in the time of the
    // picture being written, if any.
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    bool IsValid() const;
    // A new page: a cairo context (owned by the document, valid until EndPage) in points from
    // the sheet's top-left corner, y down. A page that is not to be printed (outside the range
    // or the odd or even pages chosen) is painted nowhere. Null with a non-zero error when no
    // page can be started (a page already open, the document stopped or failed).
    cairo_t* BeginPage(int& error);
    // Ends the open page; 0, or an error when no page was open or drawing on the page failed
    // (the document is then not printed).
    int EndPage();
    // After the document has been painted whole: true when it is to be painted once more (the
    // collated copies of a document of more than one page), its pages counted from the first.
    bool NextPass();
    // Puts the last page onto its sheets and completes the file, ready to be read from its
    // start: 0, or an error (the error text set). Then lets go of the surface, and with it of
    // the pictures its pages refer to: nothing more can be painted.
    int Finish();
    // The document is not wanted: from now on the file is not written, pictures still to be
    // written go out as a single pixel each, and Finish ends at the picture under way.
    void Stop();
    bool Stopped() const { return mStop.load(std::memory_order_acquire); }
    // What Stop sets, for painters that look at it themselves.
    const std::atomic<bool>& StopFlag() const { return mStop; }

    // Sheets put into the file so far.
    int GetSheetCount() const { return mSheetCount; }
    // The file (the document's own; it stays open until the document is destroyed).
    int GetFileDescriptor() const { return mFd; }
    // Why the document failed, in Swedish; "" when it has not.
    const std::string& GetErrorText() const { return mErrorText; }

    static constexpr int kErrorPageOpen = -30871;
    static constexpr int kErrorNoPage = -30872;
    static constexpr int kErrorCairo = -30873;
    static constexpr int kErrorStopped = -128;

private:
    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length);
    bool FlushBuffer();
    bool Chosen(int page);
    void ShowPending(bool morePages);
    void SetPageSize();
    void SheetSize(double& width, double& height) const;
    void PlacePage(cairo_t* cr) const;
    void Fail(cairo_status_t status);
    cairo_status_t WriteOutKept();
    cairo_status_t WriteKept();
    void DropKept();
    void ReleaseSurface();

    Sheets mSheets;
    int mFd = -1;
    cairo_surface_t* mSurface = nullptr;
    cairo_t* mOpen = nullptr;
    cairo_surface_t* mNowhere = nullptr; // a page that is not printed is painted here
    unsigned long mTextMark = 0; // the text lock's count on the painting thread at the page's start
    // The pages from the first that drew text on, with their copies: the first on the surface
    // (no recording), those after it recorded.
    struct KeptPage {
        cairo_surface_t* recording = nullptr;
        int times = 0;
    };
    std::vector<KeptPage> mKept;
    cairo_surface_t* mRecording = nullptr; // the open page's, when it is kept
    // A copy of the process wrote the file, or none could be made: nothing more is written here.
    bool mGivenAway = false;
    int mEndedBy = 0; // the signal that ended the copy before it was done
    int mNoCopy = 0; // why no copy of the process could be made (an errno)
    std::vector<unsigned char> mBuffer;
    std::atomic<bool> mStop { false };
    int mWriteErrno = 0;
    bool mFailed = false;
    bool mPending = false; // a page is painted and not yet on its sheets
    bool mSeveralPages = false; // the document has more than one page
    int mPagesInPass = 0; // pages begun in this pass
    int mChosenInPass = 0; // of them, those the range chose
    int mPass = 0;
    int mSheetCount = 0;
    std::string mErrorText;
};

enum class Result {
    Printed, // the document went to the printer
    Cancelled, // the panel was cancelled, or the user stopped the print
    Refused, // Confirm said no
    Failed, // the print could not be made (error text set, in Swedish)
    // The document went to a printer that is stopped, or is held in its queue: it waits there
    // (the error text, in Swedish, says so).
    Waiting,
};

// The application's part of a print.
class Delegate {
public:
    virtual ~Delegate() = default;
    // The user's choices; false refuses the print before any page.
    virtual bool Confirm(Choices& choices) = 0;
    // Paints the whole document into it and finishes it (Document::Finish), keeping the window
    // answering meanwhile. Printed when the document is complete; Cancelled when the user
    // stopped it (the document, stopped, may still be letting go of a picture on another
    // thread: that is why it is shared); Failed with the reason in Swedish.
    virtual Result Print(
        const std::shared_ptr<Document>& document, const Choices& choices, std::string& error)
        = 0;
    // Runs work (the finished document's hand-over to the print system) off the window's thread,
    // the window answering and the print's progress shown, until the work answers
    // (HandOverStop::Answer) or ends: true then. False when the user stopped the print first:
    // stop is then set and the work is not waited for; it owns what it uses and goes on on its
    // own, taking back what it made at the print system. Its quit is set when the application
    // ends, which waits for it no longer than the quit lets it take.
    virtual bool HandOver(std::function<void(const HandOverStop& stop)> work) = 0;
    // Writes the finished document to the local file the print-to-file printer was given (GTK's
    // panel has asked whether to replace a file there), off the window's thread, the print's
    // progress shown: Printed once the file is there whole; Cancelled when the user stopped it or
    // the application ended first (nothing is left of it, and a file that was there is as it
    // was); Failed with the reason in Swedish.
    virtual Result WriteFile(const std::string& path, const std::shared_ptr<Document>& document,
        std::string& error)
        = 0;
};

// A finished document for a CUPS queue.
struct CupsJob {
    std::string printer; // the queue's name
    std::string title;
    std::string format; // "application/pdf" or "application/postscript"
    std::vector<std::pair<std::string, std::string>> options; // job options, by CUPS name
    int fd = -1; // the file, read from its start
};

// Whether libcups can be used.
bool CupsAvailable();
// Hands the job to the print system, any thread: "" once a job holds the whole file, else the
// reason in Swedish. Soon after stop is set it gives up (stopped is then true), except that a
// job asked for is awaited until the print system answers or the application ends. made is set to
// the id of the job made (0 when none): unless it holds the whole file, it is the caller's to
// cancel (CancelCupsJob). unknown is set when the server has no such queue (a printer it only
// finds on the network, which libcups' own printing sets up first): nothing was sent, and the
// printer is the caller's.
std::string SendToCups(const CupsJob& job, const HandOverStop& stop, bool& stopped, int& made,
    bool* unknown = nullptr);
enum class CancelOutcome {
    Cancelled, // the job will not print (cancelled, ended without printing, or gone)
    TooLate, // the print system could not cancel it: it prints or has printed
    NoAnswer, // the application ended before the print system answered
};
// Cancels a job of the queue, any thread, asking until the print system answers (a print system
// that cannot be reached is asked again every second) or the application ends.
CancelOutcome CancelCupsJob(const std::string& printer, int id, const HandOverStop& stop);
// Whether the server still has the queue, any thread: false only when it answers that it has
// none.
bool CupsQueueExists(const std::string& printer, const HandOverStop& stop);
// Whether the server answers that the queue is stopped (it keeps its jobs until it is started).
bool CupsQueueStopped(const std::string& printer, const HandOverStop& stop);
// Whether the server answers that the job is held (kept in its queue until someone releases it:
// the job or the queue asked for it).
bool CupsJobHeld(int id, const HandOverStop& stop);
// The job options that scale, fit or tile the page onto the sheet (a label sheet is printed as it
// is): never passed to the print system.
bool IsLayoutChangingOption(const std::string& name);
// The print of a queue the server no longer has, in Swedish.
std::string QueueGoneText();
// A print that waits in a stopped printer's queue, in Swedish.
std::string QueueStoppedText();
// A print held in the printer's queue until it is released, in Swedish.
std::string JobHeldText();
// The print system's refusal (an IPP status) in Swedish, with its own message where no better
// one is known.
std::string CupsRefusalText(int status, const std::string& message);

// Runs the panel over the window of the owner widget (may be null) and prints. Main thread
// only; modal.
Result Run(GtkWidget* owner, const Request& request, Delegate& delegate, std::string* error);

// The shared print information's settings (printer name, output file of the print-to-file
// printer, ...), by GTK print-setting key. Main thread only.
void SharedSettingSet(const char* key, const char* value);
std::string SharedSettingGet(const char* key);
// Forgets the shared print information.
void SharedReset();

// The English paper name of a size in points (portrait or landscape), matched to a standard
// paper within one point; "" when none matches.
std::string StandardPaperName(double width, double height);

// "Det gick inte att skriva ut: " and the reason.
std::string FailureText(const std::string& reason);

} // namespace platform::print
