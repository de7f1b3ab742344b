// The main window's document commands: new, open, save, close, export, print, dropped files and
// the audio CD's texts (the requests of the command line and of later starts are
// MainDialogRequests.cpp's).
#include "app/lxa/mac/MainDialog.h"

#include "app/VTAutoSaveFiles.h"
#include "app/VTExport.h"
#include "app/VTLabelLayoutData.h"
#include "app/VTOptions.h"
#include "app/VTPrinterTray.h"
#include "app/VTProjectBackgroundSave.h"
#include "app/VTProjectFile.h"
#include "lfw/gen/LCharSet.h"
#include "lfw/gen/LFile.h"
#include "lfw/gen/LFormat.h"
#include "lfw/gen/LUserSettings.h"
#include "lfw/graphics/LImage.h"
#include "lfw/graphics/LImageCodec.h"
#include "lfw/ios/LProcessThread.h"
#include "lfw/mac/LAlert.h"
#include "lfw/mac/LPaperSize.h"
#include "lfw/mac/LProgressDialog.h"
#include "lfw/snd/LAudioCDInfoDialog.h"
#include "platform/ui/LModalLoop.h"
#include "platform/ui/LNativeWindow.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kProjectFilter = "Vorantel-projekt (*.vtproj;*.vtx)\0*.vtproj;*.vtx\0";
constexpr size_t kProjectFilterSize = sizeof "Vorantel-projekt (*.vtproj;*.vtx)\0*.vtproj;*.vtx\0";
constexpr const char* kDropErrorTitle = "Dra och släpp-fel";
// A text added from a file is at most this long; bigger files are refused unread.
constexpr off_t kMaxTextFileSize = 1 << 20;
// The unsupported files a drop message names.
constexpr size_t kMaxNamedFiles = 20;

// Everything before the last "/" ("/" for a file at the root, "" without one), however long.
std::string _Folder(const char* path)
{
    const std::string p = path ? path : "";
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// A folder remembered under the key, whole however long; def when none is stored.
std::string _StoredFolder(const char* key, const char* def)
{
    LStringLongTemplate<char> value;
    _LUserSettingGetString("Settings", key, def, value);
    return value.c_str();
}

bool _HasFolder(const char* path)
{
    return path && std::strchr(path, '/') != nullptr;
}

std::string _Extension(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(path, '.');
    if (!dot || (slash && dot < slash))
        return "";
    return dot + 1;
}

std::string _FileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// What the window needs to know of a file just saved, looked up on a worker: whether it may be
// listed among the recent files (no autosave), and whether it is the autosave the project was
// reopened from (saved over it, so that it stays).
struct SavedFileLookups {
    std::string path, reopened;
    bool listed = false, overReopened = false;
};

LProcessResult Process(LProcessInterface&, SavedFileLookups& job)
{
    job.listed = !VTIsAutoSavePath(job.path.c_str());
    job.overReopened = !job.reopened.empty() && VTAutoSaveSameFile(job.reopened, job.path);
    return LProcessResultSuccess;
}

// A save of the project under its progress window: with askFirst the file is looked at first
// (and nothing written when another program changed it), then the project is saved, then the
// saved file is looked up; the disk is reached on workers only. A step that waits on a folder
// that does not answer is left to its worker when the user stops the save ("Avbryt"): the
// window is the user's again at once, and left tells.
struct SaveRoad {
    VTProjectSave save;
    bool askFirst = false;
    bool changed = false;
    bool left = false;
    SavedFileLookups after;
};

LProcessResult Process(LProcessInterface& process, SaveRoad& job)
{
    if (job.askFirst) {
        process.SetStatusF(0, "Sparar %s", _FileName(job.save.path).c_str());
        // The check holds what it needs: a share that does not answer may keep it after the
        // save was stopped.
        auto check = std::make_shared<VTProjectFileChangeCheck>();
        check->path = job.save.project->GetPath();
        check->known = job.save.project->fileIdentity;
        const LProcessResult result = ProcessLeavable(process, check, &job.left);
        if (result != LProcessResultSuccess)
            return result;
        if (check->changed) {
            job.changed = true;
            return LProcessResultSuccess;
        }
        if (!check->identity.empty())
            job.save.project->fileIdentity = check->identity;
    }
    const LProcessResult result = Process(process, job.save);
    job.left = job.save.left;
    if (result != LProcessResultSuccess)
        return result;
    // Saved: a stop asked now comes after the lookups have ended, which are whole all the same,
    // unless the folder stopped answering meanwhile: the file is in place, not looked up.
    auto after = std::make_shared<SavedFileLookups>(job.after);
    bool left = false;
    ProcessLeavable(process, after, &left);
    if (!left)
        job.after = *after;
    return LProcessResultSuccess;
}

// Whether a file "Spara som PDF" is to replace is held by another program, looked at on a worker.
struct WriteBlockedCheck {
    std::string path;
    bool blocked = false;
};

LProcessResult Process(LProcessInterface&, WriteBlockedCheck& job)
{
    job.blocked = LFile::TestFileShareWriteBlocked(job.path.c_str());
    return LProcessResultSuccess;
}

} // namespace

LProcessResult Process(LProcessInterface& process, MainDialogOpenJob& job)
{
    const LProcessResult result = Process(process, job.load);
    if (result == LProcessResultSuccess) {
        job.listed = !VTIsAutoSavePath(job.load.path);
    } else {
        struct stat st { };
        job.gone = ::stat(job.load.path, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    }
    return result;
}

MainDialog::TextFileRefusal MainDialog::CheckOverlayText(
    const char* path, LStringLongTemplate<char>& text)
{
    text.Clear();
    struct stat st = {};
    if (!path || stat(path, &st) != 0)
        return TextFileRefusal::kMissing;
    if (!S_ISREG(st.st_mode))
        return TextFileRefusal::kUnreadable;
    if (st.st_size == 0)
        return TextFileRefusal::kEmpty;
    if (st.st_size > kMaxTextFileSize)
        return TextFileRefusal::kTooBig;
    // UTF-16 by its byte-order mark: a NUL unit would vanish in the conversion.
    LStringLongTemplate<char> raw;
    if (!LLoadText(path, raw))
        return TextFileRefusal::kUnreadable;
    const auto* b = reinterpret_cast<const unsigned char*>(raw.c_str());
    if (raw.GetLength() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        for (size_t i = 2; i + 1 < raw.GetLength(); i += 2)
            if (b[i] == 0 && b[i + 1] == 0)
                return TextFileRefusal::kBinary;
    if (!LLoadTextAutoChar(path, text))
        return TextFileRefusal::kUnreadable;
    const char* s = text.GetString();
    const size_t n = text.GetLength();
    // A NUL anywhere (the text would end there) or another control character: not a text file.
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            text.Clear();
            return TextFileRefusal::kBinary;
        }
    }
    if (!LCharsetsIsValidUTF8(s, n)) {
        text.Clear();
        return TextFileRefusal::kNotUTF8;
    }
    return n > 0 ? TextFileRefusal::kNone : TextFileRefusal::kEmpty;
}

std::string MainDialog::TextFileRefusalText(TextFileRefusal refusal, const char* path)
{
    const std::string name = "”" + _FileName(path ? path : "") + "”";
    switch (refusal) {
    case TextFileRefusal::kNone:
        return "";
    case TextFileRefusal::kEmpty:
        return "Textfilen " + name + " är tom och lades inte till.";
    case TextFileRefusal::kMissing:
        return "Det gick inte att hitta filen " + name + ".";
    case TextFileRefusal::kUnreadable:
        return "Det gick inte att läsa filen " + name + ".";
    case TextFileRefusal::kTooBig:
        return "Textfilen " + name + " är större än 1 MiB och lades inte till.";
    case TextFileRefusal::kNotUTF8:
        return "Textfilen " + name + " är inte giltig UTF-8-text och lades inte till.";
    case TextFileRefusal::kBinary:
        return "Filen " + name + " är ingen textfil och lades inte till.";
    }
    return "";
}

// ---- Unsaved changes, closing, new ------------------------------------------------------------

bool MainDialog::CmProjectPromptUnsavedChanges()
{
    // Text typed a moment before closing or quitting is an unsaved change too.
    if (project)
        projectViewer.CommitPendingEdits();
    if (!project || project->GetSaveState() != VTProjectSaveStateModified)
        return true;
    LAlert alert(GetContentView(), "Vill du spara projektet innan du stänger?",
        "Ändringar som inte sparats");
    LAlertCopyField(alert.button1, "Spara");
    LAlertCopyField(alert.button2, "Avbryt");
    LAlertCopyField(alert.button3, "Spara inte");
    switch (alert.RunField()) {
    case 1:
        return CmProjectSave();
    case 3:
        return true;
    default:
        // "Avbryt", and also Escape or the close box: nothing is thrown away unasked.
        return false;
    }
}

bool MainDialog::CmCloseDocument(bool prompt)
{
    if (prompt && !CmProjectPromptUnsavedChanges())
        return false;
    _SetProject(nullptr);
    UpdateCaption();
    EnableControls();
    return true;
}

void MainDialog::_SetProject(VTProject* p)
{
    VTProject* old = project;
    if (old == p)
        return;
    _ViewerSetProject(nullptr);
    if (old) {
        old->RemoveNotifyee(*this);
        delete old;
        // The autosave a closed project came from is not offered again.
        _RemoveReopenedAutoSave();
    }
    project = p;
    if (p) {
        p->AddNotifyee(*this);
        _ViewerSetProject(p);
    }
}

void MainDialog::_RemoveReopenedAutoSave()
{
    if (reopenedAutoSave.empty())
        return;
    // Removed on the saves' file thread.
    auto remove = [path = reopenedAutoSave] { unlink(path.c_str()); };
    if (!VTProjectBackgroundSave::AddFileWork(remove))
        remove();
    LStringLongTemplate<char> current;
    _LUserSettingGetString("AutoSave", "FileName", "", current);
    if (reopenedAutoSave == current.c_str())
        LUserSettingSetString("AutoSave", "FileName", "");
    reopenedAutoSave.clear();
}

bool MainDialog::CmNewDocument(VTLabelLayout* layout)
{
    if (!CmProjectPromptUnsavedChanges()) {
        delete layout;
        return false;
    }
    const bool chosen = !layout;
    if (!layout)
        layout = _SelectLabelLayout();
    if (!layout)
        return false;
    if (!CmCloseDocument(false)) {
        delete layout;
        return false;
    }
    welcomeAllowed = false;
    auto* created = new VTProject(layout);
    _SetProject(created);
    firstTextTipPending = true;
    UpdateCaption();
    EnableControls();
    // A layout chosen in "Välj etikettlayout" (by keys, maybe): the keyboard comes back to the
    // window on the canvas of the new design unless a control has it, so that it is somewhere the
    // keys act and the focus can be drawn.
    LView* content = GetContentView();
    LNativeWindow* window = content ? content->Window() : nullptr;
    if (chosen && window && !window->FirstResponder())
        if (LView* canvas = projectViewer.canvas.GetHostView())
            canvas->MakeFocus();
    return true;
}

// ---- Opening ----------------------------------------------------------------------------------

bool MainDialog::CmOpenDocument()
{
    if (!project)
        return CmProjectLoad();
    VTImageCodecVetoer vetoer;
    LImageCodecFilterList list;
    LStringLongTemplate<char> images;
    if (!list.Init(images, LImageIOTypeLoad, vetoer))
        return false;
    // The project filter first, then the image filters (both lists of NUL-ended pairs).
    std::string filter(kProjectFilter, kProjectFilterSize - 1);
    const char* p = images.GetString();
    size_t n = 0;
    while (p[n] || p[n + 1])
        ++n;
    filter.append(p, n + 1);
    filter.push_back('\0');
    std::string folder;
    VTOptions::RecentFolderProjectGet(folder);
    std::string path;
    if (!LFile::BrowseReadFilePath(GetContentView(), path, "Läs in projekt", folder, filter.c_str(),
            ".vtproj", "Ladda upp"))
        return false;
    std::string extension = _Extension(path.c_str());
    if (extension == "vtproj" || extension == "vtx") {
        LUserSettingSetString("Settings", kVTOptionsRecentFolderProject, folder.c_str());
        return CmProjectLoad(path.c_str(), true);
    }
    LUserSettingSetString("Settings", kVTOptionsRecentFolderImage, folder.c_str());
    _AddImageFile(path.c_str());
    return true;
}

bool MainDialog::CmProjectLoad()
{
    if (!CmProjectPromptUnsavedChanges())
        return false;
    std::string folder;
    VTOptions::RecentFolderProjectGet(folder);
    std::string path;
    std::string filter(kProjectFilter, kProjectFilterSize);
    if (!LFile::BrowseReadFilePath(GetContentView(), path, "Läs in projekt", folder, filter.c_str(),
            ".vtproj", "Ladda upp"))
        return false;
    LUserSettingSetString("Settings", kVTOptionsRecentFolderProject, folder.c_str());
    return CmProjectLoad(path.c_str(), false);
}

bool MainDialog::CmProjectLoad(const char* path, bool prompt)
{
    welcomeAllowed = false;
    if (!path || !*path)
        return false;
    if (prompt && !CmProjectPromptUnsavedChanges())
        return false;
    auto* loaded = new VTProject;
    // Read on a worker, the file looked up there too: the window answers under the progress
    // window however slowly the folder answers.
    MainDialogOpenJob job;
    job.load.project = loaded;
    std::snprintf(job.load.path, sizeof job.load.path, "%s", path);
    LProcessThreadData<MainDialogOpenJob> worker(job);
    LProcessDialog<LProcessThreadData<MainDialogOpenJob>> dialog("Laddar projekt", worker);
    dialog.Open(GetContentView());
    if (dialog.result != LProcessResultSuccess || !loaded->GetLabelLayout()) {
        openFailed = path;
        openFailedGone = dialog.result != LProcessResultStopped && job.gone;
        delete loaded;
        return false;
    }
    _SetProject(loaded);
    _RecentFileAdd(path, job.listed);
    UpdateCaption();
    EnableControls();
    return true;
}

void MainDialog::EvLoadFile(const char* path)
{
    if (path && *path) {
        std::string copy = path;
        RunWhenNoModal([this, copy] { CmProjectLoad(copy.c_str(), true); });
    }
}

bool MainDialog::EvRecentFileOpen(const char* path)
{
    return path && *path && CmProjectLoad(path, true);
}

bool MainDialog::RecentFileListTakes(const char* path) const
{
    if (path && recentChecked == path)
        return recentListed;
    return !VTIsAutoSavePath(path);
}

bool MainDialog::RecentFileGone(const char* path) const
{
    if (path && openFailed == path)
        return openFailedGone;
    return LMainWindow::RecentFileGone(path);
}

void MainDialog::_RecentFileAdd(const std::string& path, bool listed)
{
    recentChecked = path;
    recentListed = listed;
    RecentFileListAdd(path.c_str());
}

// ---- Saving -----------------------------------------------------------------------------------

bool MainDialog::CmProjectSave()
{
    if (!project || project->GetSaveState() == VTProjectSaveStateSaved)
        return false;
    if (!_HasFolder(project->GetPath()))
        return CmProjectSaveAs();
    std::string path = project->GetPath();
    // Another program wrote the file since it was opened or saved here, or it is a file the
    // project never had (an old project takes its name beside it): it is not overwritten
    // unasked, and the answer that comes first keeps it. The file is looked at under the save's
    // progress window, on a worker.
    bool changed = false;
    if (_SaveProject(path, true, changed))
        return true;
    if (!changed || !project)
        return false;
    const bool another = project->fileIdentity.empty();
    const std::string name = "”" + _FileName(path.c_str()) + "”";
    std::string text = "Filen " + name
        + " har ändrats av ett annat program sedan projektet öppnades eller sparades. Vill "
          "du ersätta den med projektet?";
    if (another)
        text = "Det finns redan en fil som heter " + name
            + " i mappen. Vill du ersätta den med projektet?";
    LAlert alert(
        GetContentView(), text.c_str(), another ? "Filen finns redan" : "Filen har ändrats");
    alert.type = 0;
    LAlertCopyField(alert.button1, "Behåll filen");
    LAlertCopyField(alert.button2, "Spara som...");
    LAlertCopyField(alert.button3, "Ersätt");
    switch (alert.RunField()) {
    case 2:
        return CmProjectSaveAs();
    case 3:
        return CmProjectSave(path.c_str());
    default:
        return false;
    }
}

bool MainDialog::CmProjectSave(const char* path)
{
    bool changed = false;
    return path && _SaveProject(path, false, changed);
}

bool MainDialog::_SaveProject(const std::string& path, bool askFirst, bool& changed)
{
    changed = false;
    if (!project || path.empty())
        return false;
    SaveRoad job;
    job.save.project = project;
    std::snprintf(job.save.path, sizeof job.save.path, "%s", path.c_str());
    job.askFirst = askFirst;
    job.after.path = path;
    job.after.reopened = reopenedAutoSave;
    LProcessDialog<SaveRoad> dialog("Spara projekt", job);
    // The save writes a snapshot: what is typed meanwhile (a quit too) comes after it.
    dialog.SetKeysGoToParent(true);
    dialog.Open(GetContentView());
    if (job.left && dialog.result != LProcessResultSuccess) {
        // The work stays unsaved (its autosave goes elsewhere); the step left behind ends or
        // fails on its own thread, through a temporary file, and nothing of it is taken.
        const std::string folder = _Folder(path.c_str());
        const std::string text = "Det går inte att spara ”" + _FileName(path.c_str())
            + "”: mappen ”" + _FileName(folder.c_str())
            + "” svarar inte. Den kan ligga på en server eller disk som inte längre kan nås. "
              "Projektet är inte sparat: spara i en annan mapp, eller försök igen när mappen "
              "svarar.";
        PopupBoxInfo(text.c_str(), "Spara projekt");
        return false;
    }
    if (dialog.result != LProcessResultSuccess || job.changed) {
        changed = dialog.result == LProcessResultSuccess && job.changed;
        return false;
    }
    _RecentFileAdd(path, job.after.listed);
    // Saved work needs its autosave no more (unless it was saved over it).
    if (job.after.overReopened && reopenedAutoSave == job.after.reopened)
        reopenedAutoSave.clear();
    _RemoveReopenedAutoSave();
    UpdateCaption();
    return true;
}

bool MainDialog::CmProjectSaveAs()
{
    if (!project)
        return false;
    std::string folder;
    VTOptions::RecentFolderProjectGet(folder);
    std::string path = _FileName(project->GetPath());
    static const char kFilter[] = "Vorantel-projekt (*.vtproj)\0*.vtproj\0";
    if (!LFile::BrowseSaveFilePathOverwrite(
            GetContentView(), path, "Spara projekt", folder, kFilter, "vtproj"))
        return false;
    LUserSettingSetString("Settings", kVTOptionsRecentFolderProject, folder.c_str());
    if (!CmProjectSave(path.c_str()))
        return false;
    UpdateCaption();
    EnableControls();
    return true;
}

// ---- Export -----------------------------------------------------------------------------------

void MainDialog::CmExportToPDF()
{
    if (VTLabelLayoutPage* page = project ? CurrentPage() : nullptr)
        ExportToPDF(*project, page);
}

void MainDialog::ExportToPDF(VTProject& p, VTLabelLayoutPage* page)
{
    std::string folder = _StoredFolder("SavePDFFolder", "");
    if (folder.empty())
        folder = _Folder(p.GetPath());
    std::string path = ProjectBareName(p.GetPath());
    static const char kFilter[] = "PDF-fil\0*.pdf\0";
    if (!LFile::BrowseSaveFilePathOverwrite(
            GetContentView(), path, "Spara som PDF", folder, kFilter, "pdf"))
        return;
    LUserSettingSetString("Settings", "SavePDFFolder", folder.c_str());
    // Looked at on a worker: the file may lie in a folder that answers slowly.
    WriteBlockedCheck blocked { path };
    if (LProcessRunWhileLoopTurns(blocked) != LProcessResultSuccess)
        return;
    if (blocked.blocked) {
        PopupBoxInfo("Dokumentet används av ett annat program och kan inte nås", "Spara i PDF-fil");
        return;
    }
    VTExport record;
    record.targetPath = path.c_str();
    record.project = &p;
    record.page = page;
    // Drawn and written on a worker: the window and its progress window go on answering while
    // the pictures are packed into the file (seconds for a photograph).
    LProcessThreadData<VTExport> worker(record);
    LProcessDialog<LProcessThreadData<VTExport>> dialog("Spara till PDF", worker);
    dialog.Open(GetContentView());
}

void MainDialog::CmExportToImage()
{
    if (VTLabelLayoutPage* page = project ? CurrentPage() : nullptr)
        ExportToImage(*project, page);
}

void MainDialog::ExportToImage(VTProject& p, VTLabelLayoutPage* page)
{
    VTImageExportCodecVetoer vetoer;
    LImageCodecFilterList list;
    LStringLongTemplate<char> filter;
    if (!list.Init(filter, LImageIOTypeSave, vetoer))
        return;
    char pictures[kLPathSize] = "";
    LFile::GetUserPicturesFolder(pictures);
    std::string folder = _StoredFolder("ImageFolder", pictures);
    if (folder.empty())
        folder = _Folder(p.GetPath());
    std::string path = ProjectBareName(p.GetPath());
    if (!LFile::BrowseSaveFilePathOverwrite(
            GetContentView(), path, "Exportera till bild", folder, filter.GetString(), ""))
        return;
    if (path.empty())
        return;
    LUserSettingSetString("Settings", "ImageFolder", folder.c_str());
    // Failures (a format that is not offered, a sheet without size, a write error) are told
    // under the export's title.
    VTImageExport record;
    record.targetPath = path.c_str();
    record.project = &p;
    record.page = page;
    record.pixelsPerInch = 300;
    LProcessThreadData<VTImageExport> worker(record);
    LProcessDialog<LProcessThreadData<VTImageExport>> dialog("Exportera till bild", worker);
    dialog.Open(GetContentView());
}

// ---- Dropped files ----------------------------------------------------------------------------

void MainDialog::EvDropFiles(LDroppedFileData& data)
{
    std::vector<std::string> paths;
    // The iterator stands on the first path already.
    LDroppedFilesIterator files(data);
    for (size_t i = 0; i < files.GetCount(); ++i, files.Next())
        paths.emplace_back(files.GetPath());
    // Answered once the drop itself has finished: the questions below run modal loops.
    LRunLoop::Post([this, paths] {
        if (!IsDestroyed())
            RunWhenNoModal([this, paths] { DropPaths(paths); });
    });
}

void MainDialog::DropPaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> projects, images, unsupported;
    VTImageCodecVetoer vetoer;
    for (const std::string& path : paths) {
        std::string extension = _Extension(path.c_str());
        if (strcasecmp(extension.c_str(), "vtproj") == 0
            || strcasecmp(extension.c_str(), "vtx") == 0) {
            projects.push_back(path);
            continue;
        }
        LImageCodec codec;
        if (codec.InitFromFilePath(path.c_str()) && vetoer.IsEnabled(codec, LImageIOTypeLoad))
            images.push_back(path);
        else
            unsupported.push_back(path);
    }
    if (projects.size() >= 2) {
        PopupBoxWarning("Det går inte att läsa in flera projekt samtidigt.", kDropErrorTitle);
        return;
    }
    if (projects.empty() && !project)
        return;
    if (projects.size() == 1 && !images.empty()) {
        PopupBoxWarning("Det går inte att läsa in projekt och bilder samtidigt.", kDropErrorTitle);
        return;
    }
    if (!unsupported.empty()) {
        std::string text = "Det går inte att läsa in följande filer:\n";
        for (size_t i = 0; i < unsupported.size(); ++i) {
            if (i == kMaxNamedFiles) {
                text += "\n   …";
                break;
            }
            text += "\n   " + _FileName(unsupported[i].c_str());
        }
        if (projects.empty() && images.empty()) {
            PopupBoxWarning(text.c_str(), kDropErrorTitle);
            return;
        }
        LAlert alert(GetContentView(), text.c_str(), kDropErrorTitle);
        alert.type = 0;
        LAlertCopyField(alert.button1, "Fortsätt");
        LAlertCopyField(alert.button2, "Avbryt");
        if (alert.RunField() != 1)
            return;
    }
    if (projects.empty()) {
        if (!images.empty())
            _ViewerAddImages(images);
        return;
    }
    CmProjectLoad(projects[0].c_str(), true);
}

void MainDialog::EvProjectViewerAutoSaveFailed(VTProjectViewer&, const char* reason)
{
    // Told once, when no other question is open: the work is kept only if the user saves it.
    const std::string text = std::string(reason ? reason : "")
        + " Ändringarna sparas inte automatiskt förrän det går igen; spara projektet för att "
          "behålla dem.";
    RunWhenNoModal(
        [this, text] { PopupBoxWarning(text.c_str(), "Projektet sparas inte automatiskt"); });
}

void MainDialog::RunWhenNoModal(std::function<void()> work)
{
    if (!_MustWait() && deferred.empty() && IsStartRequestDone() && !runningStart) {
        ++busy;
        work();
        --busy;
        return;
    }
    deferred.push_back([this, work = std::move(work)] {
        ++busy;
        work();
        --busy;
    });
    deferredTimer.Arm(100);
}

void MainDialog::_DeferredTimer(LRunLoopTimer* timer, void* data)
{
    auto* self = static_cast<MainDialog*>(data);
    if (self->IsDestroyed())
        return;
    if (self->_MustWait() || !self->IsStartRequestDone() || self->runningStart) {
        timer->Arm(100);
        return;
    }
    std::vector<std::function<void()>> work;
    work.swap(self->deferred);
    for (auto& w : work) {
        if (self->IsDestroyed())
            break;
        w();
    }
}

bool MainDialog::_MustWait() const
{
    return busy > 0 || LModalLoop::Busy();
}

// ---- The audio CD -----------------------------------------------------------------------------

bool MainDialog::GetCDInfo(int type, LStringLongTemplate<char>& text) const
{
    return LAudioCDInfoGet(GetContentView(), type, text);
}

void MainDialog::CmOverlayAddTextCDAlbum()
{
    LStringLongTemplate<char> text;
    if (GetCDInfo(VTProcessAudioCDInfo::kTitle, text) && project)
        _ViewerAddText(text.GetString());
}

void MainDialog::CmOverlayAddTextCDArtist()
{
    LStringLongTemplate<char> text;
    if (GetCDInfo(VTProcessAudioCDInfo::kArtist, text) && project)
        _ViewerAddText(text.GetString());
}

void MainDialog::CmOverlayAddTextCDTrackList()
{
    LStringLongTemplate<char> text;
    if (GetCDInfo(VTProcessAudioCDInfo::kTrackList, text) && project)
        _ViewerAddText(text.GetString());
}
