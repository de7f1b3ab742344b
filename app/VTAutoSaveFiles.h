// The autosaves in the user's data folder, as the next start finds them. The project viewer
// writes them ("<name>_autosave.vtproj", VTProjectViewerAutoSave.cpp) and the setting
// "AutoSave"/"FileName" names the last one written; a run that died between an autosave's
// rename and that setting, or an autosave the user left unanswered at a start, leave files that
// no setting names. Each holds work that was never saved: it stays, and is offered at every
// start, until the user opens it, discards it, or its work is found saved in its project's file.
// The autosaves of several projects wait side by side; a run's own autosave never takes the
// place of one it did not write or reopen.
#pragma once

#include <ctime>
#include <string>
#include <vector>

inline constexpr const char* kVTAutoSaveSuffix = "_autosave.vtproj";

// The folder autosaves are written in, ending in '/'; "" when there is none.
std::string VTAutoSaveFolder();

// An autosave found at start.
struct VTAutoSaveFound {
    std::string path; // "" when there is nothing to offer
    std::string origin; // the path of the project it was made of; "" for an older autosave
    std::string stamp; // that project's file's stamp as the work last matched it; "" for none
    time_t written = 0; // when the autosave was written (its modification time); 0 unknown
};

// What the start offers: the autosave the setting names (named, which may lie elsewhere) and
// every other autosave in the folder, the newest first (the named one first among equals). Only
// an autosave whose project's file holds its very work (the save came, the removal of the
// autosave did not) is removed: one whose project's file was otherwise written since (touched
// by a backup, or saved by another program) holds work that was never saved, and is offered.
std::vector<VTAutoSaveFound> VTAutoSaveFindWaiting(const std::string& named);
// The first of them; path "" when none waits.
VTAutoSaveFound VTAutoSaveFindToOffer(const std::string& named);

// What the start's offer of the autosave says: its question, and below it which project the
// work is of, by its file's name (a project never saved by the name the window gives it, said
// never to have been saved), and when the autosave was written, in the user's form of a date and
// time of day. The autosaves of several projects may wait side by side: each offer tells which
// one "Kassera den" throws away. Reads the locale's files: where the autosaves are looked for.
std::string VTAutoSaveOfferText(const VTAutoSaveFound& found);

// The user chose to throw the autosave's work away: the file goes (never a project's own file,
// as an autosave opened and saved as a project is). False when it could not be removed.
bool VTAutoSaveDiscard(const VTAutoSaveFound& found);

// The identity a reopened autosave's project takes for its file at path (VTProject's
// fileIdentity): that file as it is now when it was not written since the work last matched it;
// kVTProjectFileWrittenSince when it was, and "" when there was no file then, so that the save
// asks before it replaces what is there now.
std::string VTAutoSaveProjectFileIdentity(const VTAutoSaveFound& found, const std::string& path);

// Where a reopened autosave's project is saved: the project it was made of when that file's
// folder is still there; its name alone (the user is asked where) when the folder went or the
// project never had one; "" for an older autosave, which names no project.
std::string VTAutoSaveProjectPath(const std::string& origin);

// Whether a path names one of the program's autosaves: a project file ("*.vtproj") straight in
// the autosave folder, where the autosaves and nothing else of the kind are written. Such files
// are the program's, not the user's: they are never listed as recent.
bool VTIsAutoSavePath(const char* path);

// Whether two paths name one file (an autosave the user saved the project over is the project's
// own file, not an autosave to remove).
bool VTAutoSaveSameFile(const std::string& a, const std::string& b);
