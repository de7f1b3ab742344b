/*
 * Tests the reading and writing of label layout files against chunk containers built here byte by
 * byte, apart from the writer. U16, U32 and U64 write little-endian numbers. Chunk puts a 12-byte
 * header (id, type, 64-bit payload length) in front of a payload, and Doc wraps a root chunk in
 * the "lsdf" frame. LabelLayoutFile points the cache folder at a temporary folder and runs loads
 * and saves through Process with a Recorder. The Recorder collects the error, the statuses and the
 * progress, and can ask the job to stop. Tests compare saves with fixtures byte for byte and check
 * each field read. They feed malformed documents and expect exact error texts, and check that a
 * refused or stopped save leaves the target and the temporary folders as they were.
 */
#include "app/VTLabelLayout.h"
#include "support/TemporaryFolder.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- Chunk containers assembled byte by byte (little-endian), independent of the writer.

std::string U16(uint16_t v)
{
    // Low byte first, then high byte: 0x0102 becomes the two bytes 02 01.
    return { char(v & 0xFF), char(v >> 8) };
}
std::string U32(uint32_t v)
{
    // Four bytes, each taken by shifting 8 * i bits, so 0x11223344 is written 44 33 22 11.
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}
std::string U64(uint64_t v)
{
    // The same for eight bytes; every chunk length goes through it, so lengths such as 1 << 62 can
    // be written as they stand.
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}
std::string Chunk(uint16_t id, uint16_t type, const std::string& payload)
{
    // Header of 2 + 2 + 8 bytes, then the payload. For example, Int(7, 0) is a 12-byte header with
    // length 4 plus four zero bytes, 16 bytes in all.
    return U16(id) + U16(type) + U64(payload.size()) + payload;
}
std::string Cont(uint16_t id, std::initializer_list<std::string> children)
{
    // A container's payload is only its children laid end to end; type 0 marks it as a container.
    std::string payload;
    for (const std::string& c : children)
        payload += c;
    return Chunk(id, 0, payload);
}
std::string Str(uint16_t id, const std::string& text)
{
    // Type 6 with the terminating NUL counted in the length: Str(2, "Namn") has a payload of 5
    // bytes, and Str(1, "") has a payload of 1.
    return Chunk(id, 6, text + '\0');
}
std::string Int(uint16_t id, int32_t v)
{
    // Type 2, four bytes in two's complement, so -1 is written FF FF FF FF.
    return Chunk(id, 2, U32(uint32_t(v)));
}
std::string Flt(uint16_t id, float v)
{
    // Type 4, the float's raw bits, so NaN and infinity reach the reader exactly as given.
    return Chunk(id, 4, U32(std::bit_cast<uint32_t>(v)));
}
std::string Bool(uint16_t id, bool v)
{
    // Type 1, a single byte 1 or 0; the cases that hand a type-1 chunk an empty payload make the
    // reader fail on its length.
    return Chunk(id, 1, std::string(1, v ? '\1' : '\0'));
}
std::string Doc(const std::string& children, uint16_t version = 1, uint32_t type = 8)
{
    // Magic, a 16-bit 1, the 32-bit document type, the 16-bit version, the root chunk 0 holding
    // the children, and the magic again as a trailer. The tests use type 7 for a project file and
    // expect it refused as a layout; version 2 is refused as coming from a newer program.
    return "lsdf" + U16(1) + U32(type) + U16(version) + Chunk(0, 0, children) + "lsdf";
}

std::string Position(int format, int32_t id, std::initializer_list<std::string> extra = {})
{
    // Payload of a position: id in chunk 1, centre x and y in chunks 2 and 3, rotation in chunk 4.
    // Extra chunks are appended after these.
    std::string payload = Int(1, id) + Flt(2, 1.5f) + Flt(3, -2.5f) + Flt(4, 45.0f);
    for (const std::string& e : extra)
        payload += e;
    // The chunk id is the format plus one, so format 1 gives chunk 2. Format 6 gives chunk 7, and
    // format -1 wraps to chunk 0; the reader refuses both as an unknown template.
    return Chunk(uint16_t(format + 1), 0, payload);
}
std::string Page(const std::string& positions, int32_t orientation = 0)
{
    // Container 6 holding the orientation in chunk 1 and the positions container in chunk 2; the
    // default orientation is 0.
    return Cont(6, { Int(1, orientation), Chunk(2, 0, positions) });
}
std::string Ring()
{
    // Container 5 with outer and inner diameter, band flag, band outer and band inner (chunks 1 to
    // 5). A case that leaves out chunk 5 expects the disc dimensions refused.
    return Cont(5, { Flt(1, 118), Flt(2, 35), Bool(3, false), Flt(4, 37), Flt(5, 36) });
}
// A valid paper layout's chunks in writing order; tests replace or drop some.
std::vector<std::string> LayoutChunks(const std::string& pages = Page(Position(1, 0)))
{
    // Index 0 key, 1 name, 2 medium, 3 paper size, 4 pages, 5 largest template id, 6 same-format
    // flag. The without and replaced lambdas below address chunks by these indices. The default
    // pages hold one page with one position of format 1 and id 0.
    return { Str(1, "Nyckel"), Str(2, "Namn"), Str(3, "paper"), Str(4, "a4"), Chunk(5, 0, pages),
        Int(7, 0), Bool(8, false) };
}
std::string LayoutDoc(const std::vector<std::string>& chunks, uint16_t version = 1)
{
    // The layout's chunks become the payload of chunk 2 inside the document's root chunk.
    std::string payload;
    for (const std::string& c : chunks)
        payload += c;
    return Doc(Chunk(2, 0, payload), version);
}

// ---- A job interface that records what it is told and may ask to stop.

struct Recorder : LProcessInterfaceVoid {
    // Holds the text of the last SetError call only.
    std::string error;
    std::vector<std::pair<int, std::string>> statuses;
    std::vector<double> progress;
    // With -1 the `&&` below short-circuits, so stopCalls is never counted and the job is never
    // asked to stop.
    int stopAfter = -1; // IsToStop answers true after this many calls
    int stopCalls = 0;

    // Counts calls and answers true from call number stopAfter + 1 on. With 0 the first call
    // already stops; with 3 the fourth does.
    bool IsToStop() override { return stopAfter >= 0 && stopCalls++ >= stopAfter; }
    void SetError(const char* text) override { error = text; }
    void SetStatus(const char* text, int level) override { statuses.emplace_back(level, text); }
    void SetProgress(double fraction) override { progress.push_back(fraction); }
};

class LabelLayoutFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder must exist before any path below is built from it.
        ASSERT_TRUE(m_folder.IsValid());
        // The temporary files of saves are made in the user's cache folder.
        setenv("XDG_CACHE_HOME", (m_folder / "cache").c_str(), 1);
    }

    std::string Path(const char* name) const { return m_folder / name; }

    // Files left in the folder of temporary files.
    // Temporary files left beside the targets (".<name>.XXXXXX") or in the temporary folder.
    std::vector<std::string> TemporaryLeftovers() const
    {
        // Leftover saves in the program's cache folder, plus any dot-file beside the targets; both
        // must be empty after every save, failed or not.
        std::vector<std::string> left = TemporaryFolder::List(m_folder / "cache/vorantel");
        for (const std::string& name : TemporaryFolder::List(m_folder.Path()))
            if (name[0] == '.')
                left.push_back(name);
        return left;
    }

    LProcessResult Load(const std::string& bytes, VTLabelLayout& layout, Recorder& job)
    {
        const std::string path = Path("in.vtlayout");
        TemporaryFolder::WriteFile(path, bytes);
        // Writes the bytes to a fixed name, so each call replaces the file of the previous one.
        return LoadFile(path, layout, job);
    }
    static LProcessResult LoadFile(const std::string& path, VTLabelLayout& layout, Recorder& job)
    {
        VTLabelLayoutLoad load;
        load.layout = &layout;
        utf8strlcpy(load.path, path.c_str(), sizeof load.path);
        // The load runs through Process with the recorder as its job interface; the result is
        // success, error or stopped.
        return Process(job, load);
    }
    static LProcessResult Save(const VTLabelLayout& layout, const std::string& path, Recorder& job)
    {
        VTLabelLayoutSave save;
        save.layout = &layout;
        utf8strlcpy(save.path, path.c_str(), sizeof save.path);
        return Process(job, save);
    }
    // The error text of a failed load of the bytes ("" when it succeeded).
    std::string LoadError(const std::string& bytes)
    {
        VTLabelLayout layout;
        Recorder job;
        const LProcessResult r = Load(bytes, layout, job);
        // The recorder never asks to stop here, so any other result (stopped or something else)
        // counts as a failure of its own.
        EXPECT_TRUE(r == LProcessResultSuccess || r == LProcessResultError);
        // Success maps to an empty string, so a case that expects "" asserts that the load was
        // accepted.
        return r == LProcessResultSuccess ? std::string() : job.error;
    }

    TemporaryFolder m_folder;
};

// The layouts of the fixtures in tests/data/vtlayout, built through the editing operations.
void BuildPaperLayout(VTLabelLayout& layout)
{
    // Built so that saving it must equal the paper_two_pages fixture byte for byte. Template ids
    // come from NewTemplateID in order, and ReadsEveryField expects the disc to have id 0 and the
    // largest id to be 2.
    utf8strlcpy(layout.key, "TestLayout", sizeof layout.key);
    utf8strlcpy(layout.name, "Prov ä ring", sizeof layout.name);
    layout.SetPaperSize(LPaperSizeA4);
    VTLabelLayoutPage* first = layout.AddPage();
    first->SetOrientation(LPaperSizeOrientationLandscape);
    VTLabelLayoutTemplate* disc = first->AddTemplate(VTTemplateFormatDisc, layout.NewTemplateID());
    disc->centreX = 10.5f;
    disc->centreY = -20.25f;
    // ReadsEveryField expects rotation 90 with an identity transform after reading, so the
    // rotation is stored as a value, not folded into the transform.
    disc->Rotate(90);
    static_cast<VTTemplateDataDiscCDDVDStandard*>(disc->GetTemplateData())
        ->SetDiscPrintableArea(118, 35, true, 40, 38);
    VTLabelLayoutTemplate* front
        = first->AddTemplate(VTTemplateFormatCaseCDFront, layout.NewTemplateID());
    front->centreY = 50;
    VTLabelLayoutTemplate* dvd
        = layout.AddPage()->AddTemplate(VTTemplateFormatCaseDVD, layout.NewTemplateID());
    dvd->centreX = 1;
    dvd->centreY = 2;
    dvd->rotation = 180;
    dvd->GetTemplateData()->SetSpineWidth(14.5f);
    // Stored as its own chunk; the read test expects it true.
    layout.sameFormat = true;
}

void BuildDiscLayout(VTLabelLayout& layout)
{
    // Key only: the fixture read back has an empty name and no paper size.
    utf8strlcpy(layout.key, "Direct", sizeof layout.key);
    VTLabelLayoutTemplate* disc
        = layout.AddPage()->AddTemplate(VTTemplateFormatDisc, layout.NewTemplateID());
    static_cast<VTTemplateDataDiscCDDVDStandard*>(disc->GetTemplateData())
        ->SetDiscPrintableArea(118, 22, false, 37, 36);
    // The lone disc moves to the tray's disc centre.
    layout.SetPrinterTray(VTPrinterTrayGetIDFromKey("cMG5350"));
}

} // namespace

// Each fixture is checked both ways: building it and saving it gives the fixture's bytes, and
// loading the fixture and saving it again gives them too.
TEST_F(LabelLayoutFile, WritesTheFixturesByteForByte)
{
    struct Case {
        const char* fixture;
        void (*build)(VTLabelLayout&);
    } const cases[] = { { "paper_two_pages.vtlayout", &BuildPaperLayout },
        { "disc_tray.vtlayout", &BuildDiscLayout } };
    for (const Case& c : cases) {
        const std::string expected
            = TemporaryFolder::ReadFile(std::string(VT_TEST_DATA "/vtlayout/") + c.fixture);
        ASSERT_FALSE(expected.empty()) << c.fixture;

        VTLabelLayout layout;
        c.build(layout);
        Recorder job;
        // The error text is streamed so that a failing save shows its reason.
        ASSERT_EQ(Save(layout, Path("out.vtlayout"), job), LProcessResultSuccess) << job.error;
        EXPECT_EQ(TemporaryFolder::ReadFile(Path("out.vtlayout")), expected) << c.fixture;

        // Read back and written again: the same bytes.
        VTLabelLayout loaded;
        Recorder reading;
        // Loaded straight from the fixture, not from the save above, so a fault in the writer
        // cannot hide one in the reader.
        ASSERT_EQ(LoadFile(VT_TEST_DATA "/vtlayout/" + std::string(c.fixture), loaded, reading),
            LProcessResultSuccess)
            << reading.error;
        Recorder again;
        ASSERT_EQ(Save(loaded, Path("again.vtlayout"), again), LProcessResultSuccess);
        EXPECT_EQ(TemporaryFolder::ReadFile(Path("again.vtlayout")), expected) << c.fixture;
        // The save goes through a temporary file, and none may remain once it has succeeded.
        EXPECT_TRUE(TemporaryLeftovers().empty());
    }
}

TEST_F(LabelLayoutFile, ReadsEveryField)
{
    VTLabelLayout layout;
    // Set before loading and expected unchanged afterwards: the reader leaves the description
    // alone.
    layout.description = "kept";
    Recorder job;
    ASSERT_EQ(LoadFile(VT_TEST_DATA "/vtlayout/paper_two_pages.vtlayout", layout, job),
        LProcessResultSuccess);
    EXPECT_STREQ(layout.key, "TestLayout");
    EXPECT_STREQ(layout.name, "Prov ä ring");
    EXPECT_STREQ(layout.description.GetString(), "kept");
    EXPECT_EQ(layout.printMedium, VTPrintMediumPaper);
    EXPECT_EQ(layout.paperSize, LPaperSizeA4);
    EXPECT_EQ(layout.printerTray, 0);
    // Three templates were made with ids 0, 1 and 2, so the largest used is 2.
    EXPECT_EQ(layout.largestTemplateID, 2);
    EXPECT_TRUE(layout.sameFormat);
    ASSERT_EQ(layout.pages.GetCount(), 2u);
    const VTLabelLayoutPage* first = layout.pages.GetHead();
    EXPECT_EQ(first->orientation, LPaperSizeOrientationLandscape);
    ASSERT_EQ(first->GetCount(), 2u);
    const VTLabelLayoutTemplate* disc = first->GetItemAt(0);
    EXPECT_EQ(disc->format, VTTemplateFormatDisc);
    EXPECT_EQ(disc->id, 0);
    EXPECT_FLOAT_EQ(disc->centreX, 10.5f);
    EXPECT_FLOAT_EQ(disc->centreY, -20.25f);
    EXPECT_FLOAT_EQ(disc->rotation, 90);
    // The rotation of 90 is read as a value; the transform stays the identity.
    EXPECT_TRUE(disc->transform.IsIdentity());
    float outer, inner, bandOuter, bandInner;
    bool band;
    static_cast<const VTTemplateDataDiscCDDVDStandard*>(disc->GetTemplateData())
        ->GetDiscPrintableArea(outer, inner, band, bandOuter, bandInner);
    EXPECT_FLOAT_EQ(outer, 118);
    EXPECT_FLOAT_EQ(inner, 35);
    EXPECT_TRUE(band);
    EXPECT_FLOAT_EQ(bandOuter, 40);
    EXPECT_FLOAT_EQ(bandInner, 38);
    EXPECT_EQ(first->GetItemAt(1)->format, VTTemplateFormatCaseCDFront);
    EXPECT_FLOAT_EQ(first->GetItemAt(1)->centreY, 50);
    const VTLabelLayoutPage* second = layout.pages.GetNext(first);
    ASSERT_EQ(second->GetCount(), 1u);
    // The DVD case is the second page's only template, reached through its first member.
    EXPECT_EQ(second->first->format, VTTemplateFormatCaseDVD);
    EXPECT_FLOAT_EQ(second->first->GetTemplateData()->GetSpineWidth(), 14.5f);

    // Reading tells nobody, but the pages read report to the layout afterwards.
    struct Log : VTLabelLayoutNotifyee {
        int changes = 0;
        void EvLabelLayoutTemplatesChanged(VTLabelLayout&, VTLabelLayoutPage&) override
        {
            ++changes;
        }
    } log;
    // Nothing was registered during reading, so the single change counted proves that a page read
    // from the file notifies its layout.
    layout.AddNotifyee(log);
    second->first->NotifyTransformChanged();
    EXPECT_EQ(log.changes, 1);
    layout.RemoveNotifyee(log);

    VTLabelLayout disc2;
    Recorder job2;
    ASSERT_EQ(
        LoadFile(VT_TEST_DATA "/vtlayout/disc_tray.vtlayout", disc2, job2), LProcessResultSuccess);
    EXPECT_EQ(disc2.printMedium, VTPrintMediumDisc);
    EXPECT_EQ(disc2.printerTray, 36);
    EXPECT_EQ(disc2.paperSize, LPaperSizeInvalid);
    EXPECT_STREQ(disc2.name, "");
}

TEST_F(LabelLayoutFile, ReaderErrors)
{
    // The untouched chunks must load, so each case below fails only because of the one thing it
    // changes.
    const std::string good = LayoutDoc(LayoutChunks());
    EXPECT_EQ(LoadError(good), "");

    // Copies the chunks with the one at index removed; the index follows the order of
    // LayoutChunks.
    auto without = [](int index) {
        std::vector<std::string> chunks = LayoutChunks();
        chunks.erase(chunks.begin() + index);
        return chunks;
    };
    // Copies the chunks with the one at index swapped for another chunk, for example a key of ""
    // at index 0.
    auto replaced = [](int index, const std::string& chunk) {
        std::vector<std::string> chunks = LayoutChunks();
        chunks[index] = chunk;
        return chunks;
    };
    // A full valid layout whose pages container holds the given bytes, for the cases about pages
    // and positions.
    auto withPages = [](const std::string& pages) { return LayoutDoc(LayoutChunks(pages)); };
    // The general error of the layout level, expected when a required chunk is missing or out of
    // order.
    const std::string layoutError = "Det gick inte att läsa etikettlayouten.";
    // The general error of the template level, expected when a position misses a field, for
    // example a DVD without its spine.
    const std::string templateError = "Det gick inte att läsa etikettlayoutmallen.";

    struct Case {
        const char* what;
        std::string bytes;
        std::string error;
    } const cases[] = {
        { "version 2", LayoutDoc(LayoutChunks(), 2),
            "Den här etikettlayouten sparades med en nyare version av Vorantel." },
        { "a project file", Doc(Chunk(2, 0, ""), 1, 7), "Filen är inte en voranteletikettlayout." },
        { "not a container at all", "hello", "Filen är inte en voranteletikettlayout." },
        { "first chunk 3", Doc(Cont(3, {}) + Chunk(2, 0, "")),
            "Filen är inte en voranteletikettlayout." },
        { "no chunk", Doc(""), "Filen är inte en voranteletikettlayout." },
        { "medium after its size",
            LayoutDoc({ Str(1, "K"), Str(4, "a4"), Str(3, "paper"),
                Chunk(5, 0, Page(Position(1, 0))), Int(7, 0), Bool(8, false) }),
            layoutError },
        { "no key", LayoutDoc(without(0)), layoutError },
        { "empty key", LayoutDoc(replaced(0, Str(1, ""))), layoutError },
        { "no medium", LayoutDoc(without(2)), layoutError },
        { "no pages", LayoutDoc(without(4)), layoutError },
        { "no largest id", LayoutDoc(without(5)), layoutError },
        { "largest id -1", LayoutDoc(replaced(5, Int(7, -1))), layoutError },
        { "no same-format chunk", LayoutDoc(without(6)), layoutError },
        { "unknown medium", LayoutDoc(replaced(2, Str(3, "Paper"))),
            "Ogiltigt etikettlayoutmedium." },
        { "unknown paper", LayoutDoc(replaced(3, Str(4, "a10"))),
            "Ogiltig pappersstorlek för etikettlayout." },
        { "unknown printer",
            LayoutDoc({ Str(1, "K"), Str(3, "disc"), Str(4, "cmg5350"),
                Chunk(5, 0, Page(Position(0, 0))), Int(7, 0), Bool(8, false) }),
            "Ogiltig pappersstorlek för etikettlayout." },
        { "short largest id", LayoutDoc(replaced(5, Chunk(7, 2, "ab"))),
            "Det gick inte att läsa senast använda mall-ID." },
        { "empty same-format chunk", LayoutDoc(replaced(6, Chunk(8, 1, ""))),
            "Det gick inte att läsa Använd samma design för samma mall." },
        { "page orientation 2", withPages(Page(Position(1, 0), 2)),
            "Ogiltig etikettlayout sidorientering." },
        { "short orientation",
            withPages(Cont(6, { Chunk(1, 2, "x"), Cont(2, { Position(1, 0) }) })),
            "Det gick inte att läsa layouten för etikett." },
        { "page without orientation", withPages(Cont(6, { Cont(2, { Position(1, 0) }) })),
            "Det gick inte att läsa etikettlayoutsidan." },
        { "page without positions", withPages(Page("")),
            "Det gick inte att läsa etikettlayoutsidan." },
        { "position chunk 7", withPages(Page(Position(6, 0))), "Okodad etikettlayoutmall." },
        { "position chunk 0", withPages(Page(Position(-1, 0))), "Okodad etikettlayoutmall." },
        { "DVD without spine", withPages(Page(Position(4, 0))), templateError },
        { "CD front with spine", withPages(Page(Position(1, 0, { Flt(6, 10) }))),
            "Det gick inte att läsa mallryggsinformation." },
        { "short spine", withPages(Page(Position(5, 0, { Chunk(6, 4, "ab") }))),
            "Det gick inte att läsa mallryggens bredd" },
        { "CD front with a ring", withPages(Page(Position(1, 0, { Ring() }))),
            "Det gick inte att läsa etikettlayoutmallens skivadimensioner." },
        { "position without id", withPages(Page(Cont(2, { Flt(2, 0), Flt(3, 0), Flt(4, 0) }))),
            templateError },
        { "position id -1", withPages(Page(Position(1, -1))), templateError },
        { "position without rotation",
            withPages(Page(Cont(2, { Int(1, 0), Flt(2, 0), Flt(3, 0) }))), templateError },
        { "short id", withPages(Page(Cont(2, { Chunk(1, 2, "") }))),
            "Det gick inte att läsa etikettlayoutmall-ID." },
        { "short centre", withPages(Page(Cont(2, { Int(1, 0), Chunk(3, 4, "abc") }))),
            "Det gick inte att läsa etikettlayoutmallens position." },
        { "centre not a number",
            withPages(
                Page(Cont(2, { Int(1, 0), Flt(2, std::numeric_limits<float>::quiet_NaN()) }))),
            "Det gick inte att läsa etikettlayoutmallens position." },
        { "centre 2e21 mm away", withPages(Page(Cont(2, { Int(1, 0), Flt(3, 2e21f) }))),
            "Det gick inte att läsa etikettlayoutmallens position." },
        { "a disc 2e21 mm across", withPages(Page(Position(0, 0, { Cont(5, { Flt(1, 2e21f) }) }))),
            "Det gick inte att läsa skivdimensioner." },
        { "infinite rotation",
            withPages(Page(Cont(2, { Int(1, 0), Flt(4, std::numeric_limits<float>::infinity()) }))),
            "Det gick inte att läsa etikettlayoutmallens rotation." },
        { "rotation of 7.7e31 degrees", withPages(Page(Cont(2, { Int(1, 0), Flt(4, 7.7e31f) }))),
            "Det gick inte att läsa etikettlayoutmallens rotation." },
        { "ring without band inner",
            withPages(Page(Position(
                0, 0, { Cont(5, { Flt(1, 118), Flt(2, 35), Bool(3, false), Flt(4, 37) }) }))),
            "Det gick inte att läsa skivdimensioner." },
        { "ring with an unknown value", withPages(Page(Position(0, 0, { Cont(5, { Flt(9, 1) }) }))),
            "Okända skivdimensioner." },
        { "ring with a short outer diameter",
            withPages(Page(Position(0, 0, { Cont(5, { Chunk(1, 4, "") }) }))),
            "Det gick inte att läsa skivans yttre diameter." },
        { "ring with an empty band flag",
            withPages(Page(Position(0, 0, { Cont(5, { Chunk(3, 1, "") }) }))),
            "Det gick inte att läsa användningsvärdet för skivband." },
        // Lengths that lie: a child longer than its container, a container longer than the file.
        { "position longer than its page",
            withPages(Cont(6, { Int(1, 0), U16(2) + U16(0) + U64(1000) + Position(1, 0) })),
            "Det gick inte att läsa etikettlayoutsidan." },
        { "layout longer than the file",
            Doc(U16(2) + U16(0) + U64(uint64_t(1) << 62) + Str(1, "K")),
            "Filen är inte en voranteletikettlayout." },
        { "a key longer than the layout",
            LayoutDoc({ U16(1) + U16(6) + U64(5000) + "K", Str(3, "paper") }), layoutError },
    };
    // The case's description is streamed with the failure, so a mismatch names the case.
    for (const Case& c : cases)
        EXPECT_EQ(LoadError(c.bytes), c.error) << c.what;

    // Chunks without a meaning are passed over at every level.
    EXPECT_EQ(LoadError(LayoutDoc({ Str(1, "K"), Int(9, 3), Str(3, "paper"), Str(4, "a4"),
                  Chunk(6, 0, "ignored"),
                  Chunk(5, 0,
                      Int(1, 7) + Page(Position(1, 0, { Int(7, 1), Str(12, "x") })) + Cont(7, {})),
                  Int(7, 0), Bool(8, true), Flt(40, 1) })),
        "");
    // A paper layout of a custom size is accepted.
    VTLabelLayout custom;
    // Paper size chunk swapped for "custom": no error, and the size read is the custom one.
    Recorder job;
    ASSERT_EQ(Load(LayoutDoc(replaced(3, Str(4, "custom"))), custom, job), LProcessResultSuccess);
    EXPECT_EQ(custom.paperSize, LPaperSizeCustom);

    // A missing file.
    VTLabelLayout layout;
    // A path that was never written to.
    Recorder missing;
    EXPECT_EQ(LoadFile(Path("none.vtlayout"), layout, missing), LProcessResultError);
    EXPECT_EQ(missing.error, "Det gick inte att hitta filen.");
    ASSERT_FALSE(missing.statuses.empty());
    // Even a failed load first reports, at level 0, "Laddar" with the file's name without its
    // folder.
    EXPECT_EQ(missing.statuses[0], std::make_pair(0, std::string("Laddar none.vtlayout")));
}

TEST_F(LabelLayoutFile, LongKeysAreCut)
{
    VTLabelLayout layout;
    Recorder job;
    // 300 characters, longer than the key field holds; the name gets 400.
    const std::string key(300, 'k');
    ASSERT_EQ(
        Load(LayoutDoc({ Str(1, key), Str(2, std::string(400, 'n')), Str(3, "paper"), Str(4, "a4"),
                 Chunk(5, 0, Page(Position(1, 0))), Int(7, 0), Bool(8, false) }),
            layout, job),
        LProcessResultSuccess);
    // Both are cut to their first 259 characters rather than refused.
    EXPECT_EQ(std::string(layout.key), key.substr(0, 259));
    EXPECT_EQ(std::strlen(layout.name), 259u);
}

TEST_F(LabelLayoutFile, DamagedFilesFailCleanly)
{
    std::string bytes
        = TemporaryFolder::ReadFile(VT_TEST_DATA "/vtlayout/paper_two_pages.vtlayout");
    // The loop below covers every prefix of length 0 up to size - 5. For a 100-byte file that is n
    // from 0 to 95, each missing the trailer and at least one byte more.
    ASSERT_FALSE(bytes.empty());
    // Cut anywhere before the trailer: refused.
    for (size_t n = 0; n + 4 < bytes.size(); ++n)
        EXPECT_NE(LoadError(bytes.substr(0, n)), "") << n;
    // Any byte changed: read or refused, never more.
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string damaged = bytes;
        // XOR with 0xA5 changes every bit pattern it touches, so each byte takes a different
        // value. Only the EXPECT in LoadError applies: the result must be success or error, and
        // the load must return at all.
        damaged[i] = char(damaged[i] ^ 0xA5);
        // The result is not compared; only a success-or-error return is required.
        LoadError(damaged);
    }
}

TEST_F(LabelLayoutFile, EmptyPagesAreNotWritten)
{
    // Starts from the paper layout, whose save equals the fixture.
    VTLabelLayout layout;
    BuildPaperLayout(layout);
    // An empty page at the front and one between the others.
    VTLabelLayoutPage* empty = new VTLabelLayoutPage;
    // The layout takes the page as its own; the test keeps no other owner.
    layout.pages.AddHead(empty);
    // After AddHead, index 1 is the former first page, so the new page lands between the two pages
    // that hold templates.
    layout.pages.AddAfter(layout.pages.GetAt(1), new VTLabelLayoutPage);
    ASSERT_EQ(layout.pages.GetCount(), 4u);
    Recorder job;
    ASSERT_EQ(Save(layout, Path("out.vtlayout"), job), LProcessResultSuccess);
    // The empty pages are left out, so the bytes equal the fixture with its two pages.
    EXPECT_EQ(TemporaryFolder::ReadFile(Path("out.vtlayout")),
        TemporaryFolder::ReadFile(VT_TEST_DATA "/vtlayout/paper_two_pages.vtlayout"));
    VTLabelLayout loaded;
    Recorder reading;
    ASSERT_EQ(LoadFile(Path("out.vtlayout"), loaded, reading), LProcessResultSuccess);
    // Loading the save gives back two pages, not four.
    EXPECT_EQ(loaded.pages.GetCount(), 2u);
}

// Nothing the reader would refuse is ever written: the save fails with the reason, and the target
// and the folder of temporary files stay as they were.
TEST_F(LabelLayoutFile, UnreadableLayoutsAreNotSaved)
{
    // Each case spoils a valid paper layout in one way and expects its own error text.
    struct Case {
        const char* what;
        void (*spoil)(VTLabelLayout&);
        const char* error;
    } const cases[] = {
        { "printer without a row (a stale setting)",
            [](VTLabelLayout& l) { l.SetPrinterTray(VTPrinterTrayGetIDFromKey("cNoSuchPrinter")); },
            "Etikettlayouten kan inte sparas: skrivaren för utskrivbara skivor finns inte. Välj en "
            "skrivare." },
        { "printer 254", [](VTLabelLayout& l) { l.SetPrinterTray(254); },
            "Etikettlayouten kan inte sparas: skrivaren för utskrivbara skivor finns inte. Välj en "
            "skrivare." },
        { "no page holds a position",
            [](VTLabelLayout& l) {
                // Every page is kept but emptied; the error is the same as for having no pages at
                // all.
                for (VTLabelLayoutPage& page : l.pages)
                    page.DeleteAllItems();
            },
            "Etikettlayouten kan inte sparas: ingen sida innehåller någon etikett." },
        { "no pages", [](VTLabelLayout& l) { l.pages.Clear(); },
            "Etikettlayouten kan inte sparas: ingen sida innehåller någon etikett." },
        { "largest id -1", [](VTLabelLayout& l) { l.largestTemplateID = -1; },
            "Etikettlayouten kan inte sparas: den saknar senast använda mall-ID." },
        { "no key", [](VTLabelLayout& l) { l.key[0] = '\0'; },
            "Etikettlayouten kan inte sparas: den saknar nyckel." },
        { "paper size 0", [](VTLabelLayout& l) { l.paperSize = LPaperSizeInvalid; },
            "Etikettlayouten kan inte sparas: pappersstorleken är ogiltig." },
        { "medium -1", [](VTLabelLayout& l) { l.printMedium = VTPrintMediumInvalid; },
            "Etikettlayouten kan inte sparas: utskriftsmediet är ogiltigt." },
        { "a position without id", [](VTLabelLayout& l) { l.pages.GetHead()->first->id = -1; },
            "Etikettlayouten kan inte sparas: en etikett saknar ID." },
        { "a position at no place",
            [](VTLabelLayout& l) { l.pages.GetHead()->first->centreX = NAN; },
            "Etikettlayouten kan inte sparas: en etikett har en ogiltig placering." },
        { "a spine of no width",
            [](VTLabelLayout& l) {
                // Index 1 is the second page, whose only template is the DVD case with a spine.
                l.pages.GetAt(1)->first->GetTemplateData()->SetSpineWidth(INFINITY);
            },
            "Etikettlayouten kan inte sparas: en etikett har ogiltiga mått." },
        { "a page turned neither way",
            [](VTLabelLayout& l) { l.pages.GetHead()->orientation = LPaperSizeOrientation(7); },
            "Etikettlayouten kan inte sparas: en sida har en ogiltig orientering." },
    };
    // One target for all cases, rewritten with known content before each save so that an overwrite
    // would show.
    const std::string target = Path("kept.vtlayout");
    for (const Case& c : cases) {
        // Reset each time, since a case's save must leave exactly these bytes in place.
        TemporaryFolder::WriteFile(target, "the user's old file");
        VTLabelLayout layout;
        BuildPaperLayout(layout);
        c.spoil(layout);
        Recorder job;
        EXPECT_EQ(Save(layout, target, job), LProcessResultError) << c.what;
        EXPECT_EQ(job.error, c.error) << c.what;
        EXPECT_EQ(TemporaryFolder::ReadFile(target), "the user's old file") << c.what;
        // The refusal comes before any temporary file is left behind, in the cache folder or
        // beside the target.
        EXPECT_TRUE(TemporaryLeftovers().empty()) << c.what;

        // The layout chunk of a project is refused the same way.
        LSizedArray<unsigned char> bytes;
        // The serialisation below writes into memory; no file is involved.
        LOutputStreamByteArray stream(bytes);
        LSDFWriter<LOutputStreamByteArray> writer;
        // Opened as type 7 with version 3, the layout then serialised inside the layout chunk. A
        // project is checked the same way as a layout file.
        writer.Open(stream, 7, 3);
        writer.StartContainer(kVTLabelLayoutChunk);
        Recorder inner;
        // Serialising on its own refuses with the same text as the file save.
        EXPECT_EQ(layout.SerialiseToSDF(inner, writer), LProcessResultError) << c.what;
        EXPECT_EQ(inner.error, c.error);
    }
}

TEST_F(LabelLayoutFile, SaveReportsAndStops)
{
    VTLabelLayout layout;
    BuildPaperLayout(layout);
    // A layout of two pages, with two templates on the first and one on the second.
    Recorder job;
    ASSERT_EQ(Save(layout, Path("report.vtlayout"), job), LProcessResultSuccess);
    using Status = std::pair<int, std::string>;
    // Level 0 for the save and the layout, level 1 for each page, and level 2 for each template on
    // it: two on the first page, one on the second.
    const std::vector<Status> expected = { { 0, "Sparar report.vtlayout" },
        { 0, "Skriva etikettlayout" }, { 1, "Sidan Skriva etikettlayout" },
        { 2, "Mall för etikettlayout" }, { 2, "Mall för etikettlayout" },
        { 1, "Sidan Skriva etikettlayout" }, { 2, "Mall för etikettlayout" } };
    EXPECT_EQ(job.statuses, expected);
    ASSERT_FALSE(job.progress.empty());
    EXPECT_DOUBLE_EQ(job.progress.back(), 1.0);
    // Progress may never go back; the 1e-9 allows for rounding in the fractions, and it must end
    // at exactly 1.
    for (size_t i = 1; i < job.progress.size(); ++i)
        EXPECT_GE(job.progress[i] + 1e-9, job.progress[i - 1]) << i;

    // A stop request before any page, or before the second: result 1, no file, no error.
    for (int stopAfter : { 0, 3 }) {
        Recorder stopping;
        stopping.stopAfter = stopAfter;
        EXPECT_EQ(Save(layout, Path("stopped.vtlayout"), stopping), LProcessResultStopped);
        EXPECT_EQ(stopping.error, "");
        EXPECT_FALSE(LFile::TestFileExists(Path("stopped.vtlayout").c_str()));
        EXPECT_TRUE(TemporaryLeftovers().empty());
    }
    VTLabelLayout loaded;
    Recorder stopLoad;
    // The third stop check of the load answers true, and loading an existing, valid file still
    // ends as stopped.
    stopLoad.stopAfter = 2;
    EXPECT_EQ(LoadFile(Path("report.vtlayout"), loaded, stopLoad), LProcessResultStopped);

    // A target in a folder that does not exist: nothing can be made there, and the error says so.
    Recorder nowhere;
    // Two missing folders down; the error names the innermost folder, "folder", and the file's
    // name without a path.
    EXPECT_EQ(Save(layout, Path("no/such/folder/x.vtlayout"), nowhere), LProcessResultError);
    EXPECT_EQ(nowhere.error,
        "Det går inte att spara ”x.vtlayout”: mappen ”folder” finns inte. Den kan ha flyttats, "
        "bytt namn eller tagits bort. Spara i en annan mapp.");
    EXPECT_TRUE(TemporaryLeftovers().empty());

    // Saving over an existing file replaces it.
    TemporaryFolder::WriteFile(Path("over.vtlayout"), "old");
    Recorder over;
    ASSERT_EQ(Save(layout, Path("over.vtlayout"), over), LProcessResultSuccess);
    // The old three bytes are replaced by exactly what the same layout was saved as before.
    EXPECT_EQ(TemporaryFolder::ReadFile(Path("over.vtlayout")),
        TemporaryFolder::ReadFile(Path("report.vtlayout")));
}

TEST_F(LabelLayoutFile, LayoutsNoSheetHoldsAreRefused)
{
    // More pages than the limit: written (they are well formed), refused when read.
    VTLabelLayout many;
    utf8strlcpy(many.key, "Many", sizeof many.key);
    // `<=` makes the count one more than kVTLabelLayoutMaxPages, each page with one disc, so the
    // layout is just over the limit.
    for (size_t i = 0; i <= kVTLabelLayoutMaxPages; ++i)
        many.AddPage()->AddTemplate(VTTemplateFormatDisc, many.NewTemplateID());
    Recorder job;
    // The writer accepts this many pages; only the reader enforces the limit.
    ASSERT_EQ(Save(many, Path("many.vtlayout"), job), LProcessResultSuccess) << job.error;
    VTLabelLayout loaded;
    Recorder reading;
    EXPECT_EQ(LoadFile(Path("many.vtlayout"), loaded, reading), LProcessResultError);
    EXPECT_EQ(reading.error, "Etikettlayouten har för många sidor.");
    // A position a kilometre from the sheet.
    VTLabelLayout far;
    Recorder farReading;
    // A fixture whose only fault is the position's distance from the sheet; any error text is
    // accepted.
    EXPECT_EQ(LoadFile(VT_TEST_DATA "/vtlayout/off_sheet.vtlayout", far, farReading),
        LProcessResultError);
    EXPECT_NE(farReading.error, "");
}
