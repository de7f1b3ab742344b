// The print document: which pages go onto the sheets and how, read back from the PDF it makes
// (pdftotext for the pages' numbers, pdftoppm for where a page's corner lies on its sheet).
#include "platform/print/Print.h"
#include "platform/text/TextLayout.h"
#include "support/CommandOutput.h"
#include "support/ProcessStatus.h"
#include "support/SmallDisk.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::print::Document;
using platform::print::Sheets;

namespace {

bool HasPoppler()
{
    return CommandOutput("command -v pdftotext && command -v pdftoppm").find("pdftoppm")
        != std::string::npos;
}

Sheets Portrait()
{
    Sheets sheets;
    sheets.paperWidth = sheets.pageWidth = 200;
    sheets.paperHeight = sheets.pageHeight = 300;
    return sheets;
}

// Paints pages 1 to count, each with its number drawn by the text layer, as many times as the
// document asks, and finishes; the PDF, "" when it failed. From the first page on the pages are
// kept, to be written out by a copy of the process.
std::string Print(const Sheets& sheets, int count, const std::string& folder)
{
    Document document(sheets, folder);
    if (!document.IsValid())
        return "";
    platform::text::TextLayout number;
    number.SetFont(platform::text::FontFromFamily("DejaVu Sans", 30, {}), false, false);
    do {
        for (int page = 1; page <= count; ++page) {
            int error = 0;
            cairo_t* cr = document.BeginPage(error);
            if (!cr)
                return "";
            number.SetText(("S" + std::to_string(page)).c_str());
            number.Draw(cr, 20, 30, {});
            if (document.EndPage() != 0)
                return "";
        }
    } while (document.NextPass());
    if (document.Finish() != 0)
        return "";
    std::string pdf;
    char buffer[4096];
    ssize_t n;
    while ((n = read(document.GetFileDescriptor(), buffer, sizeof buffer)) > 0)
        pdf.append(buffer, size_t(n));
    return pdf;
}

// The numbers of the pages on the PDF's sheets, in order ("S2 S4").
std::string PagesOf(const std::string& pdf, const std::string& folder)
{
    const std::string path = folder + "/pages.pdf";
    std::ofstream(path, std::ios::binary) << pdf;
    std::string text = CommandOutput("pdftotext " + path + " - 2>/dev/null", nullptr, 60);
    std::string pages;
    for (size_t at = text.find('S'); at != std::string::npos; at = text.find('S', at + 1)) {
        size_t end = at + 1;
        while (end < text.size() && std::isdigit((unsigned char)text[end]))
            ++end;
        pages += (pages.empty() ? "" : " ") + text.substr(at, end - at);
    }
    unlink(path.c_str());
    return pages;
}

// A page of that many small texts drawn by the text layer, as the program draws them: from it on,
// the document is written out by a copy of the process when it is finished.
void PaintTexts(Document& document, int count)
{
    int error = 0;
    cairo_t* cr = document.BeginPage(error);
    ASSERT_TRUE(cr) << error;
    platform::text::TextLayout layout;
    layout.SetFont(platform::text::FontFromFamily("DejaVu Sans", 3, {}), false, false);
    for (int i = 0; i < count; ++i) {
        layout.SetText(("T" + std::to_string(i)).c_str());
        layout.Draw(cr, i % 40 * 5, i / 40 % 60 * 5, {});
    }
    ASSERT_EQ(document.EndPage(), 0);
}

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* e = dir ? readdir(dir) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    if (dir)
        closedir(dir);
    return names;
}

class PrintDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasPoppler())
            GTEST_SKIP() << "no pdftotext or pdftoppm";
        ASSERT_FALSE(folder.Path().empty());
    }
    TemporaryFolder folder;
};

} // namespace

// Odd and even count the pages chosen, the first of them odd: alone and inside a range.
TEST_F(PrintDocument, OddAndEvenPages)
{
    Sheets sheets = Portrait();
    sheets.pageSet = 1;
    EXPECT_EQ(PagesOf(Print(sheets, 5, folder.Path()), folder.Path()), "S2 S4");
    sheets.pageSet = 2;
    EXPECT_EQ(PagesOf(Print(sheets, 5, folder.Path()), folder.Path()), "S1 S3 S5");
    // Pages 2 to 5 chosen: their first and third are the odd ones.
    sheets.ranges = { { 1, 4 } };
    EXPECT_EQ(PagesOf(Print(sheets, 5, folder.Path()), folder.Path()), "S2 S4");
    sheets.pageSet = 1;
    EXPECT_EQ(PagesOf(Print(sheets, 5, folder.Path()), folder.Path()), "S3 S5");
}

// The copies the document makes: each page's together, or collated, the pages in turn.
TEST_F(PrintDocument, Copies)
{
    Sheets sheets = Portrait();
    sheets.copies = 2;
    EXPECT_EQ(PagesOf(Print(sheets, 3, folder.Path()), folder.Path()), "S1 S1 S2 S2 S3 S3");
    sheets.collate = true;
    EXPECT_EQ(PagesOf(Print(sheets, 3, folder.Path()), folder.Path()), "S1 S2 S3 S1 S2 S3");
}

// A landscape or upside-down page turned onto the upright sheet: the page's top-left corner lies
// where the turn puts it, and the sheet stays upright.
TEST_F(PrintDocument, TurnedSheets)
{
    struct Turn {
        int orientation;
        int x, y; // a point of the page's corner mark on the 200 x 300 sheet
        const char* corner;
    };
    const Turn turns[] = {
        { 0, 10, 10, "top left" },
        { 1, 10, 290, "bottom left" },
        { 2, 190, 290, "bottom right" },
        { 3, 190, 10, "top right" },
    };
    for (const Turn& turn : turns) {
        Sheets sheets = Portrait();
        sheets.orientation = turn.orientation;
        sheets.turn = true;
        if (turn.orientation % 2 == 1)
            std::swap(sheets.pageWidth, sheets.pageHeight);
        Document document(sheets, folder.Path());
        int error = 0;
        cairo_t* cr = document.BeginPage(error);
        ASSERT_TRUE(cr) << error;
        cairo_rectangle(cr, 0, 0, 40, 30);
        cairo_fill(cr);
        ASSERT_EQ(document.EndPage(), 0);
        ASSERT_EQ(document.Finish(), 0);
        const std::string pdf = folder.Path() + "/turned.pdf";
        {
            std::ofstream out(pdf, std::ios::binary);
            char buffer[4096];
            ssize_t n;
            while ((n = read(document.GetFileDescriptor(), buffer, sizeof buffer)) > 0)
                out.write(buffer, n);
        }
        // One grey byte per point: P5 header, then 200 x 300 pixels.
        const std::string pgm
            = CommandOutput("pdftoppm -r 72 -gray " + pdf + " 2>/dev/null", nullptr, 60);
        const std::string header = "P5\n200 300\n255\n";
        ASSERT_EQ(pgm.substr(0, header.size()), header)
            << "orientation " << turn.orientation << ": the sheet is not 200 x 300 upright";
        const std::string pixels = pgm.substr(header.size());
        ASSERT_EQ(pixels.size(), 200u * 300u);
        auto dark = [&](int x, int y) { return (unsigned char)pixels[size_t(y) * 200 + x] < 128; };
        int marks = 0;
        for (int y : { 10, 290 })
            for (int x : { 10, 190 })
                marks += dark(x, y);
        EXPECT_TRUE(dark(turn.x, turn.y)) << "orientation " << turn.orientation << ": the "
                                          << turn.corner << " corner is not the page's";
        EXPECT_EQ(marks, 1) << "orientation " << turn.orientation;
        unlink(pdf.c_str());
    }
}

// A stopped document starts no page, writes nothing more and finishes as stopped, not failed.
TEST_F(PrintDocument, AStoppedDocument)
{
    Document document(Portrait(), folder.Path());
    int error = 0;
    cairo_t* cr = document.BeginPage(error);
    ASSERT_TRUE(cr);
    cairo_paint(cr);
    ASSERT_EQ(document.EndPage(), 0);
    struct stat before { };
    fstat(document.GetFileDescriptor(), &before);
    document.Stop();
    EXPECT_TRUE(document.Stopped());
    EXPECT_EQ(document.BeginPage(error), nullptr);
    EXPECT_EQ(error, Document::kErrorStopped);
    EXPECT_FALSE(document.NextPass());
    EXPECT_EQ(document.Finish(), Document::kErrorStopped);
    struct stat after { };
    fstat(document.GetFileDescriptor(), &after);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(document.GetSheetCount(), 0);
    EXPECT_EQ(document.GetErrorText(), "");
}

// A page that cannot start while another is open costs nothing: the open page is printed, and
// the pages after it count as if the failure had not been.
TEST_F(PrintDocument, APageThatFailsToStart)
{
    Sheets sheets = Portrait();
    sheets.pageSet = 1;
    Document document(sheets, folder.Path());
    int error = 0;
    EXPECT_EQ(document.EndPage(), Document::kErrorNoPage);
    for (int page = 1; page <= 4; ++page) {
        cairo_t* cr = document.BeginPage(error);
        ASSERT_TRUE(cr) << page;
        EXPECT_EQ(document.BeginPage(error), nullptr) << page;
        EXPECT_EQ(error, Document::kErrorPageOpen) << page;
        cairo_move_to(cr, 20, 60);
        cairo_set_font_size(cr, 30);
        cairo_show_text(cr, ("S" + std::to_string(page)).c_str());
        ASSERT_EQ(document.EndPage(), 0) << page;
    }
    ASSERT_EQ(document.Finish(), 0);
    EXPECT_EQ(document.GetSheetCount(), 2);
    std::string pdf;
    char buffer[4096];
    ssize_t n;
    while ((n = read(document.GetFileDescriptor(), buffer, sizeof buffer)) > 0)
        pdf.append(buffer, size_t(n));
    EXPECT_EQ(PagesOf(pdf, folder.Path()), "S2 S4");
}

// A document of texts stopped while the copy of the process writes it out: the copy is killed at
// once, the document ends as stopped, not failed, and leaves nothing behind.
TEST_F(PrintDocument, StoppedWhileItsTextsAreWrittenOut)
{
    Document document(Portrait(), folder.Path());
    PaintTexts(document, 100000);
    int result = 1;
    std::thread finishing([&] { result = document.Finish(); });
    const std::vector<pid_t> writing = WaitChildrenOfThisProcess(10000);
    document.Stop();
    finishing.join();
    ASSERT_EQ(writing.size(), 1u) << "no copy of the process wrote the document";
    EXPECT_EQ(result, Document::kErrorStopped);
    EXPECT_EQ(document.GetErrorText(), "");
    // Killed and waited for.
    EXPECT_EQ(kill(writing[0], 0), -1);
    EXPECT_EQ(ChildrenOfThisProcess(), std::vector<pid_t> {});
    EXPECT_EQ(Files(folder.Path()), std::vector<std::string> {});
}

// A document of texts whose copy cannot write it out fails with the reason: a full disk, and a
// file larger than the process may write (the copy is not ended by the system for it).
TEST_F(PrintDocument, TextsThatCannotBeWrittenOut)
{
    smalldisk::Folder disk("48k");
    ASSERT_TRUE(disk.mounted) << "no mount namespace to be had";
    {
        Document document(Portrait(), disk.folder.Path());
        PaintTexts(document, 60000);
        EXPECT_EQ(document.Finish(), Document::kErrorCairo);
        EXPECT_EQ(document.GetErrorText(),
            "Det gick inte att skriva ut: det finns inte plats på disken för utskriftsfilen.");
    }
    Document document(Portrait(), folder.Path());
    PaintTexts(document, 60000);
    rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = document.Finish();
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(result, Document::kErrorCairo);
    EXPECT_EQ(document.GetErrorText(),
        "Det gick inte att skriva ut: filen blir större än den största filstorlek som får skrivas "
        "här, så utskriftsfilen kunde inte skrivas.");
    EXPECT_EQ(ChildrenOfThisProcess(), std::vector<pid_t> {});
}
