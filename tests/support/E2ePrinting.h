// The end-to-end tests that print with the built program as a person does, under a window
// manager: the program's home is the test's folder, where GTK's settings name the backends of
// its print panel (the print-to-file printer unless a test names others); the panel opened from
// the print preview (Ctrl+P, "Skriv ut"), its print-to-file printer and output format clicked
// and its "Print" pressed with the pointer; the save panel of a PDF export (Arkiv > "Spara
// som..." > "Pdf") opened from the keyboard; an old project of many texts, a page slow to paint.
// Include after GoogleTest and the program's headers (the X headers define names they use).
// Header only.
#pragma once

#include "support/AutoSaveFiles.h"
#include "support/E2eSession.h"
#include "support/ProcessStatus.h"
#include "support/TemporaryFolder.h"
#include "support/XServerView.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace e2e {

enum class PrintFormat { PDF, PostScript };

// Whether the progress window of a print ("Skriver ut") shows: one look.
inline bool ProgressShows()
{
    return !Shell("xdotool search --onlyvisible --name '^Skriver ut$' 2>/dev/null | head -1")
                .empty();
}

// The whole screen exposed every 50 ms for as long as it lives (xrefresh, each run bounded).
class Exposures {
public:
    Exposures()
        : mThread([this] {
            auto next = std::chrono::steady_clock::now();
            while (!mStop) {
                Shell("timeout 5 xrefresh 2>/dev/null");
                ++mCount;
                next += std::chrono::milliseconds(50);
                std::this_thread::sleep_until(next);
            }
        })
    {
    }
    ~Exposures()
    {
        mStop = true;
        mThread.join();
    }
    Exposures(const Exposures&) = delete;
    Exposures& operator=(const Exposures&) = delete;
    int Count() const { return mCount; }

private:
    std::atomic<bool> mStop { false };
    std::atomic<int> mCount { 0 };
    std::thread mThread;
};

// The autosaves the running program writes into the data folder from now on, each counted once
// it is in place (every autosave puts a new file there, renamed over the last).
class AutosavesWritten {
public:
    AutosavesWritten() { Look(); mCount = 0; }
    // Looks again: how many were put in place since the object was made.
    int Look()
    {
        for (const std::string& name : autosaves::Left()) {
            if (name[0] == '.')
                continue;
            const std::string path = VTAutoSaveFolder() + name;
            const ino_t number = FileNumber(path);
            if (number && number != mLast) {
                mLast = number;
                mPath = path;
                ++mCount;
            }
        }
        return mCount;
    }
    // The last one seen ("" before any).
    const std::string& Last() const { return mPath; }

private:
    int mCount = 0;
    ino_t mLast = 0;
    std::string mPath;
};

class PrintingProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasTools() || !view.Ok())
            GTEST_SKIP() << "no display, xdotool or Xlib";
        if (!WindowManagerRuns())
            GTEST_SKIP() << "without a window manager";
        s.Set("HOME", s.dir);
        mkdir((s.dir + "/xdg").c_str(), 0755);
        mkdir((s.dir + "/xdg/gtk-3.0").c_str(), 0755);
        PrintBackends("file");
        s.Set("XDG_CONFIG_DIRS", s.dir + "/xdg");
    }

    // The backends of GTK's print panel for the program started next ("file", "cups").
    void PrintBackends(const std::string& backends)
    {
        TemporaryFolder::WriteFile(s.dir + "/xdg/gtk-3.0/settings.ini",
            "[Settings]\ngtk-print-backends=" + backends + "\n");
    }

    // A window of that name once it shows and has come to rest: its X id, 0 when none came.
    unsigned long Settled(const std::string& name, int quietMs)
    {
        if (!WaitWindowNamed(name, 15000 * kSlowdown))
            return 0;
        const std::string id = Shell("xdotool search --onlyvisible --name "
            + Quote("^" + name + "$") + " 2>/dev/null | head -1");
        if (id.empty())
            return 0;
        view.WaitSettled(std::stoul(id), quietMs, 10000 * kSlowdown);
        return std::stoul(id);
    }

    void ClickAt(int x, int y) { Shell("xdotool " + MoveWords(x, y) + "click 1 2>/dev/null"); }

    // Ctrl+P, "Skriv ut" (the preview's default button): GTK's "Print" once it has been at rest
    // for quietMs, its rectangle; 0 when it did not come.
    unsigned long OpenPrintPanel(XRect& panel, int quietMs)
    {
        KeysTo(xid, "ctrl+p");
        if (!Settled("Förhandsgranska", 300))
            return 0;
        return PrintPanelFromPreview(panel, quietMs);
    }

    // "Skriv ut" in the preview that shows: GTK's "Print" as OpenPrintPanel gives it.
    unsigned long PrintPanelFromPreview(XRect& panel, int quietMs)
    {
        Keys("Return");
        const unsigned long id = Settled("Print", quietMs);
        return id && view.WindowRect(id, panel) ? id : 0;
    }

    // In GTK's "Print" (the window id, its rectangle): the print-to-file printer (the first row
    // of its list) and the output format beside the file's name (PDF, Postscript, SVG) clicked.
    void ChoosePrintToFile(unsigned long id, const XRect& panel, PrintFormat format)
    {
        ClickAt(panel.x + 60, panel.y + 67);
        view.WaitSettled(id, 300, 5000 * kSlowdown);
        ClickAt(panel.x + (format == PrintFormat::PDF ? 381 : 443), panel.y + 258);
        view.WaitSettled(id, 300, 5000 * kSlowdown);
    }

    // A text added to the open project by a second start, as a person's edit (the work an end
    // is to keep; "Spara" in the menu taken).
    void Edit(const char* text)
    {
        Program add({ "-addtext", s.Write(std::string(text) + ".txt", text) });
        ASSERT_EQ(add.Wait(60000 * kSlowdown), 0) << text;
    }

    // Arkiv > "Spara som..." > "Pdf" from the keyboard, the project edited ("Spara" taken on the
    // way): true once the save panel has the keys. The keys go again when it does not come (a
    // screenshot kept in shots).
    bool OpenPdfPanel(const std::string& shots)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            WaitProcessQuiet(program->Pid(), 30000 * kSlowdown);
            KeysTo(xid, "F10 Right Down Down Down Down Right Down");
            Keys("Return");
            if (WaitKeysGoTo("Spara som PDF", 8000 * kSlowdown))
                return true;
            Shot("no-save-panel", shots);
            Keys("Escape Escape Escape");
        }
        return false;
    }

    // The panel's "Print" (at its bottom right corner).
    void PressPrint(const XRect& panel) { ClickAt(panel.Right() - 57, panel.Bottom() - 26); }

    Session s;
    XServerView view;
    std::unique_ptr<Program> program;
    unsigned long xid = 0;
};

// An old project (written as by hand) of that many texts on the disc, spread over its face, in
// the colour given ("800000ff") or without one: a page that takes a while to paint.
inline std::string OldProjectOfTexts(
    const std::string& path, int texts, const std::string& colour = "")
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vorantel_project type=\"cd\">\n"
        << "<container type=\"disc\">\n";
    const std::string coloured = colour.empty() ? "" : "color=\"" + colour + "\" ";
    for (int i = 0; i < texts; ++i)
        out << "<element type=\"text\" x=\"" << i % 80 * 100 - 4000 << "\" y=\""
            << i / 80 % 80 * 100 - 4000 << "\" w=\"900\" h=\"400\" " << coloured << "text=\"R" << i
            << "\"/>\n";
    out << "</container>\n</vorantel_project>\n";
    return path;
}

} // namespace e2e
