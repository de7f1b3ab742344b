// Files another program only promises during a drag (X direct save): a child of this test is
// that program; it proposes a name, writes the file slowly into the folder we name (holding a
// lock while it writes) and answers S, or answers E. The drops are made with the real pointer.
// VT_ALSO_SCALED: runs a second time with GDK_SCALE=2.
// VT_ALSO_SCALED_TESTS=DirectSaveTest.KeptFilesArriveWhole* only: a drop with the pointer at the
// scale's places; the files' names, moves and failures do not change with it.
#include "lfw/gen/LUserSettings.h"
#include "lfw/mac/LDragDrop.h"
#include "lfw/mac/LMacWindow.h"
#include "platform/ui/LUiAlert.h"
#include "platform/ui/UI.h"
#include "support/ForeignDragSource.h"
#include "support/PanelTestSupport.h"
#include "support/TemporaryFolder.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test process can re-run itself as a child: when VT_XDS_SOURCE is set, the global
// DirectSaveSourceChild turns that child into a GTK drag source before the tests' main runs, and
// it never returns. On drag-begin the child puts its proposed name on its window's XdndDirectSave0
// property. When data is asked for, GiveAnswer reads back the file URI that the receiver wrote
// there, prints it and answers. In the test process, DragFromSource starts that child and drags
// from it onto our window. Meanwhile AlertAnswers clicks through the alerts, and PromisedDrops or
// FileTarget record what arrived.
constexpr unsigned long kStyle = kLUiWindowTitled | kLUiWindowClosable;
// Sixteen bytes are written per step, and there are three steps, so a complete file holds 48
// bytes: this piece three times over.
const char kPart[] = "0123456789abcdef";

// One atom names both the property on the source window and the only drag target the child offers.
GdkAtom DirectSave()
{
    return gdk_atom_intern_static_string("XdndDirectSave0");
}

// State handed to the timeout: the open, locked descriptor and how many timed writes have been
// done.
struct SlowWrite {
    int fd;
    int steps;
};

// The source's half: the drop named a file in our property; we write it in three steps a second
// apart, locked until the last.
void GiveAnswer(GtkWidget*, GdkDragContext* context, GtkSelectionData* data, guint, guint)
{
    GdkWindow* source = gdk_drag_context_get_source_window(context);
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* bytes = nullptr;
    std::string uri;
    // Reads back the property that the receiver replaced with a file URI; if the read fails or
    // gives no data, uri stays empty.
    if (gdk_property_get(source, DirectSave(), gdk_atom_intern_static_string("text/plain"), 0, 4096,
            FALSE, &type, &format, &length, &bytes)
        && bytes)
        uri.assign(reinterpret_cast<char*>(bytes), size_t(length));
    g_free(bytes);
    const char* answer = getenv("VT_XDS_ANSWER");
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    // DragFromSource keeps the second line the child prints, so this line must stay the child's
    // second output line.
    std::printf("uri %s\n", uri.c_str());
    std::fflush(stdout);
    // Any answer other than S is sent back as its first byte only, and no file is created; an
    // unset answer goes on to write.
    if (answer && *answer != 'S') {
        gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
            reinterpret_cast<const guchar*>(answer), 1);
        g_free(path);
        return;
    }
    // A URI that is not a local file gives a null path, so fd is -1 and the answer is E.
    int fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    g_free(path);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) {
        gtk_selection_data_set(
            data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>("E"), 1);
        return;
    }
    // S goes out while the file holds only 16 bytes and is still locked, so the receiver must wait
    // for the lock to see all 48.
    gtk_selection_data_set(
        data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>("S"), 1);
    if (write(fd, kPart, 16) != 16)
        _exit(3);
    // The first call writes the second piece and steps becomes 1 (less than 2, so it continues).
    // The second call, a second later, writes the third piece, makes steps 2, unlocks and frees.
    // The lock is held for about two seconds.
    g_timeout_add(
        1000,
        [](gpointer p) -> gboolean {
            auto* w = static_cast<SlowWrite*>(p);
            if (write(w->fd, kPart, 16) != 16)
                _exit(3);
            if (++w->steps < 2)
                return G_SOURCE_CONTINUE;
            flock(w->fd, LOCK_UN);
            close(w->fd);
            delete w;
            return G_SOURCE_REMOVE;
        },
        new SlowWrite { fd, 0 });
}

// A child mode of this program: a window of another program that promises one file.
struct DirectSaveSourceChild {
    // A global's constructor runs in every process, test runner included; only the child with
    // VT_XDS_SOURCE set goes past this check, and it leaves through _exit.
    DirectSaveSourceChild()
    {
        if (!getenv("VT_XDS_SOURCE"))
            return;
        gtk_init(nullptr, nullptr);
        GtkWidget* box = uitest::ForeignDragSourceWindow(30000);
        static const GtkTargetEntry entry { const_cast<char*>("XdndDirectSave0"), 0, 0 };
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, &entry, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-begin",
            G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer) {
                // VT_XDS_NAME must be set, because its length is taken directly; an empty name
                // writes an empty property.
                const char* name = getenv("VT_XDS_NAME");
                gdk_property_change(gdk_drag_context_get_source_window(context), DirectSave(),
                    gdk_atom_intern_static_string("text/plain"), 8, GDK_PROP_MODE_REPLACE,
                    reinterpret_cast<const guchar*>(name), gint(std::strlen(name)));
            }),
            nullptr);
        g_signal_connect(box, "drag-data-get", G_CALLBACK(GiveAnswer), nullptr);
        gtk_main();
        _exit(0);
    }
} directSaveSourceChild;

// Answers every alert whose headline or message holds a key with the key's button label, and
// keeps what each alert said.
struct AlertAnswers {
    // Maps each key to the label of the button to click; keys are tried in sorted order.
    std::map<std::string, std::string> labels;
    // Combined texts of the alerts that were answered, in the order they were answered.
    std::vector<std::string> seen;
    // Keeps a still-mapped alert from being answered twice on later polls.
    GtkWidget* last = nullptr;
    guint source = 0;

    using Labels = std::map<std::string, std::string>;
    explicit AlertAnswers(Labels l)
        : labels(std::move(l))
    {
        // The 50 ms poll runs from the main loop, so it can answer alerts opened while the drop is
        // being handled; copying is deleted because this pointer is registered.
        source = g_timeout_add(50, Poll, this);
    }
    ~AlertAnswers() { g_source_remove(source); }
    AlertAnswers(const AlertAnswers&) = delete;
    AlertAnswers& operator=(const AlertAnswers&) = delete;

    static gboolean Poll(gpointer p)
    {
        auto* self = static_cast<AlertAnswers*>(p);
        auto* alert = static_cast<GtkWidget*>(LUiCurrentAlertWidget());
        if (!alert || !gtk_widget_get_mapped(alert) || alert == self->last)
            return G_SOURCE_CONTINUE;
        gchar* text = nullptr;
        g_object_get(alert, "text", &text, nullptr);
        // Headline and message are joined with a bar, so a key can match in either one.
        std::string all = std::string(text ? text : "") + "|" + LUiAlertMessage(alert);
        g_free(text);
        for (auto& [key, label] : self->labels) {
            if (all.find(key) == std::string::npos)
                continue;
            // If the matching key's button is missing, nothing is recorded and last stays unset,
            // so the same alert is tried again on the next poll.
            if (GtkWidget* b = uitest::FindButton(alert, label)) {
                self->seen.push_back(all);
                self->last = alert;
                gtk_button_clicked(GTK_BUTTON(b));
            }
            // Only the first matching key counts, even when its button was not found.
            break;
        }
        return G_SOURCE_CONTINUE;
    }
};

// Reads each drop's files twice; tests compare the two lists to show that a second read gives the
// same files without asking again.
struct PromisedDrops : LDragDropHandler {
    std::vector<std::string> paths, again;
    int drops = 0;
    void EvDropFiles(LDroppedFileData& data) override
    {
        LDroppedFilesIterator it(data, false);
        // The count check is needed because a do-while would read a path once even from an empty
        // list.
        if (it.GetCount() > 0)
            do
                paths.push_back(it.GetPath());
            while (it.Next());
        // The same drop asked again: no question, the same files.
        LDroppedFilesIterator second(data, false);
        if (second.GetCount() > 0)
            do
                again.push_back(second.GetPath());
            while (second.Next());
        drops++;
    }
};

// A drop target that takes file lists: promised files reach it as one.
struct FileTarget : LDropTarget {
    explicit FileTarget(LWindow* w)
        : LDropTarget(w, int(kLDragFormatFileList))
    {
    }
    int entered = 0;
    std::vector<std::string> paths;
    bool AcceptsDropFormat(int format) override { return format == int(kLDragFormatFileList); }
    void EvDragEntered(const LPoint&) override { entered++; }
    // Only path lists are read; drop data of any other kind is ignored.
    void EvDrop(int, LDropData*& data, const LPoint&) override
    {
        if (auto* list = dynamic_cast<LDropDataFilePathList*>(data))
            for (auto* n = list->first; n; n = n->next)
                paths.push_back(n->path);
    }
};

// Gives the whole file as raw bytes; a missing file gives an empty string.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The private folders made in the temporary folder ("0" and six characters).
std::vector<std::string> PrivateFolders()
{
    std::vector<std::string> found;
    // Relies on SetUp having set XDG_CACHE_HOME, because a null getenv here would not be checked.
    std::string temp = std::string(getenv("XDG_CACHE_HOME")) + "/vorantel";
    if (DIR* d = opendir(temp.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] == '0' && std::strlen(e->d_name) == 7)
                found.push_back(temp + "/" + e->d_name);
        closedir(d);
    }
    return found;
}

class DirectSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!uitest::Init())
            GTEST_SKIP() << "no display";
        if (!uitest::HaveXdotool())
            GTEST_SKIP() << "no xdotool";
        cache = std::make_unique<TemporaryFolder>();
        // Set before the window exists, so that every private folder is made inside this temporary
        // cache.
        setenv("XDG_CACHE_HOME", cache->Path().c_str(), 1);
        window.CreateCocoaWindow(0, 0, kStyle, false, nullptr);
        native = window.GetNativeWindow();
        // With this frame, the drop point of (100, 75) used by DragFromSource is the middle of the
        // 200 by 150 window.
        native->SetFrame(LUiRect { 300, 250, 200, 150 });
        handler.DragDropInit(window);
        ASSERT_TRUE(uitest::ShowAndWait(native));
    }
    void TearDown() override
    {
        // native stays null when SetUp skipped the test before making the window, so there is then
        // nothing to tear down.
        if (native) {
            handler.DragDropDestroy(window);
            window.Close();
        }
    }

    // Starts the source with the name it proposes and its answer, drags from it onto our window
    // and turns the loop until the drop was handled.
    void DragFromSource(const char* name, const char* answer, unsigned ms = 15000)
    {
        uitest::ForeignDragSource source;
        ASSERT_TRUE(source.Start(
            { { "VT_XDS_SOURCE", "1" }, { "VT_XDS_NAME", name }, { "VT_XDS_ANSWER", answer } }));
        // The wait ends when done, or else the handler's drop count, reports the drop, or when ms
        // runs out.
        source.DragOnto(
            native, 100, 75, done ? done : [&] { return handler.drops > 0; }, ms);
        source.Stop();
        char line[1024];
        // Skips the child's first line and keeps the second, the URI it printed.
        if (std::fgets(line, sizeof line, source.out) && std::fgets(line, sizeof line, source.out))
            sourceUri = line;
    }

    std::unique_ptr<TemporaryFolder> cache;
    LMacWindow window;
    LNativeWindow* native = nullptr;
    PromisedDrops handler;
    std::string sourceUri;
    std::function<bool()> done; // when the drop was handled (default: the handler's)
};

TEST_F(DirectSaveTest, KeptFilesArriveWholeInAPrivateFolderAndAreNotAskedForTwice)
{
    // The choice alert is answered with copy, and the success alert is closed.
    AlertAnswers answers(
        { { "Målmapp för källprogram", "Kopiera" }, { "Lyckad kopia", "Avbryt" } });
    DragFromSource("bild.png", "S");
    ASSERT_EQ(handler.drops, 1);
    ASSERT_EQ(handler.paths.size(), 1u);
    const std::string& path = handler.paths[0];
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "bild.png");
    // Three pieces here show that the drop waited for the source's lock to be released.
    EXPECT_EQ(Read(path), std::string(kPart) + kPart + kPart);
    struct stat st;
    ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &st), 0);
    // The private folder must be readable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(handler.again, handler.paths);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_NE(answers.seen[0].find("Källprogrammet kopierar filerna"), std::string::npos);
    EXPECT_NE(answers.seen[1].find("Kopiering av filer har slutförts"), std::string::npos);
}

TEST_F(DirectSaveTest, ADropTargetOfFileListsTakesThePromisedFileAtTheDrop)
{
    // Replaces the handler with a drop target, so the file must reach the target as a path list.
    handler.DragDropDestroy(window);
    FileTarget target(&window);
    target.DropTargetInit();
    AlertAnswers answers(
        { { "Målmapp för källprogram", "Kopiera" }, { "Lyckad kopia", "Avbryt" } });
    done = [&] { return !target.paths.empty(); };
    DragFromSource("bild.png", "S");
    EXPECT_EQ(target.entered, 1);
    ASSERT_EQ(target.paths.size(), 1u);
    EXPECT_EQ(Read(target.paths[0]).size(), 48u);
    target.DropTargetDestroy();
}

TEST_F(DirectSaveTest, MovedFilesTakeTheNextFreeNameAndSayWhy)
{
    TemporaryFolder destination;
    {
        // A file that already exists in the destination forces the incoming one to take the name
        // bild_0.png.
        std::ofstream(destination.Path() + "/bild.png") << "old";
    }
    LUserSettingSetString(
        "Settings", "PasteboardPromisedFilesDestinationFolder", destination.Path().c_str());
    AlertAnswers answers({ { "Målmapp för källprogram", "Flytta till mapp..." },
        { "finns redan i målmappen", "Fortsätt" }, { "Lyckad kopia", "Avbryt" } });
    // Choosing the move button opens a folder panel; this points it at the destination and accepts
    // it after a short pump.
    uitest::WhenPanelUp([&](GtkWidget* panel) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(panel), destination.Path().c_str());
        uitest::Pump(300);
        gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_ACCEPT);
    });
    DragFromSource("bild.png", "S");
    ASSERT_EQ(handler.paths.size(), 1u);
    EXPECT_EQ(handler.paths[0], destination.Path() + "/bild_0.png");
    EXPECT_EQ(Read(destination.Path() + "/bild.png"), "old");
    EXPECT_EQ(Read(handler.paths[0]).size(), 48u);
    // The three alerts are the choice, the name clash and the success.
    ASSERT_EQ(answers.seen.size(), 3u);
    EXPECT_NE(answers.seen[1].find("\"bild.png\" finns redan i målmappen"), std::string::npos);
    // The private folder went with the files.
    EXPECT_TRUE(PrivateFolders().empty());
}

TEST_F(DirectSaveTest, CancelingDeletesTheFolderAndDropsNothing)
{
    AlertAnswers answers(AlertAnswers::Labels { { "Målmapp för källprogram", "Avbryt" } });
    DragFromSource("bild.png", "S");
    EXPECT_EQ(handler.drops, 1);
    EXPECT_TRUE(handler.paths.empty());
    EXPECT_TRUE(handler.again.empty());
    EXPECT_EQ(answers.seen.size(), 1u);
    // Pumps past the source's two seconds of writing, so a folder that something makes later would
    // still be caught.
    uitest::Pump(3500); // the source would still be writing
    for (const std::string& folder : PrivateFolders())
        ADD_FAILURE() << "left behind: " << folder;
}

TEST_F(DirectSaveTest, ASourceThatFailsOrNamesAPathGivesNothingAndAsksNothing)
{
    struct Case {
        const char* name;
        const char* answer;
    };
    // The cases are a source that answers E, a name that climbs out of the folder, a name with a
    // subfolder, and an empty name; none may give files, alerts or private folders.
    for (const Case& c : { Case { "bild.png", "E" }, Case { "../bild.png", "S" },
             Case { "a/b.png", "S" }, Case { "", "S" } }) {
        SCOPED_TRACE(c.name);
        // Counters are reset for each case because the fixture is shared across the loop.
        handler.drops = 0;
        handler.paths.clear();
        AlertAnswers answers(AlertAnswers::Labels { { "Målmapp", "Kopiera" } });
        DragFromSource(c.name, c.answer, 6000);
        EXPECT_TRUE(handler.paths.empty());
        EXPECT_TRUE(answers.seen.empty());
        EXPECT_TRUE(PrivateFolders().empty());
    }
}

} // namespace
