// The user's folders, the program's own folders, free memory and disc mount points.
#include "lfw/gen/LFile.h"

#include "platform/system/System.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Copies a path into a buffer of size bytes, or refuses ("" and false) when it does not fit.
bool Deliver(char* out, unsigned long size, const std::string& path)
{
    // A buffer of no bytes has no room even for the terminator, so nothing is written into it.
    if (size == 0)
        return false;
    // An empty path counts as a failure. The terminator needs a byte of its own, so with size 260
    // a path of 259 characters fits and one of 260 is refused.
    if (path.empty() || path.size() >= size) {
        out[0] = '\0';
        return false;
    }
    // The copy includes the terminating zero.
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// The second test accepts a folder that another process made between the first test and a creation
// that then failed.
bool EnsureFolder(const std::string& path)
{
    return LFile::TestFolderExists(path.c_str()) || LFile::CreateFolderTree(path.c_str())
        || LFile::TestFolderExists(path.c_str());
}

// Adds a slash only where one is missing, so "/a/" and "/a" both give "/a/name"; an empty folder
// gives the name alone.
std::string Join(const std::string& folder, const char* name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace

// The user's folder of that kind as a whole path ("" when it cannot be had).
static std::string UserSpecialFolderPath(LUserSpecialFolder directory, const char* fallback)
{
    // The switch names each enumerator used here; the initial value only stands for one it does
    // not list.
    platform::system::UserFolder which = platform::system::UserFolder::Documents;
    switch (directory) {
    case LUserSpecialFolder::Documents:
        which = platform::system::UserFolder::Documents;
        break;
    case LUserSpecialFolder::Pictures:
        which = platform::system::UserFolder::Pictures;
        break;
    case LUserSpecialFolder::Data:
        which = platform::system::UserFolder::Data;
        break;
    case LUserSpecialFolder::Cache:
        which = platform::system::UserFolder::Cache;
        break;
    }
    platform::system::UserFolderPath folder = platform::system::GetUserFolder(which);
    std::string path = folder.path;
    // The user's own folders are the user's to make: one not set, or set and not there, gives
    // the home folder, and none is made.
    if (directory == LUserSpecialFolder::Documents || directory == LUserSpecialFolder::Pictures) {
        if (folder.fallback || !LFile::TestFolderExists(path.c_str()))
            return platform::system::HomeFolder();
        return path;
    }
    // For Data and Cache a fallback is built under the home folder and made when missing; a folder
    // that cannot be made gives "". With home "/home/u" and fallback ".cache" it is
    // "/home/u/.cache"; a null fallback gives the home folder itself.
    if (folder.fallback) {
        path = Join(platform::system::HomeFolder(), fallback ? fallback : "");
        if (!EnsureFolder(path))
            return "";
    }
    return path;
}

bool GetUserSpecialFolder(char* out, LUserSpecialFolder directory, const char* fallback)
{
    return Deliver(out, kLPathSize, UserSpecialFolderPath(directory, fallback));
}

bool LFile::GetUserDocumentsFolder(char* out)
{
    return GetUserSpecialFolder(out, LUserSpecialFolder::Documents, nullptr);
}

bool LFile::GetUserPicturesFolder(char* out)
{
    return GetUserSpecialFolder(out, LUserSpecialFolder::Pictures, nullptr);
}

bool LFile::GetUserDataFolder(char* out)
{
    return GetUserSpecialFolder(out, LUserSpecialFolder::Data, ".local/share");
}

// The cache folder with the program's own "vorantel" folder in it, made when missing; out is "" on
// any failure.
bool LFile::GetTempFolder(char* out)
{
    char cache[kLPathSize];
    if (!GetUserSpecialFolder(cache, LUserSpecialFolder::Cache, ".cache")) {
        out[0] = '\0';
        return false;
    }
    std::string path = Join(cache, "vorantel");
    if (!EnsureFolder(path)) {
        out[0] = '\0';
        return false;
    }
    return Deliver(out, kLPathSize, path);
}

// Gives "" when there is no data folder or its "vorantel" folder cannot be made.
std::string LFile::GetUserDataFolderAppPath()
{
    const std::string data = UserSpecialFolderPath(LUserSpecialFolder::Data, ".local/share");
    if (data.empty())
        return "";
    std::string path = Join(data, "vorantel");
    return EnsureFolder(path) ? path : "";
}

bool LFile::GetUserDataFolderApp(char* out, const char* name)
{
    (void)name;
    // The name is not used: every caller gets the same program folder.
    return Deliver(out, kLPathSize, GetUserDataFolderAppPath());
}

bool LFile::GetUserDataFolderAppSubFolder(const char* sub, char* out)
{
    // A subfolder that is there tells that the program's folder is too: one look at the disk
    // (which may be a slow share) where there would be two.
    if (sub) {
        // The path is built without any folder being made; only when the subfolder is already
        // there is it handed back on this route.
        const std::string data = UserSpecialFolderPath(LUserSpecialFolder::Data, ".local/share");
        const std::string path = data.empty() ? "" : Join(Join(data, "vorantel"), sub);
        if (!path.empty() && path.size() < kLPathSize && TestFolderExists(path.c_str()))
            return Deliver(out, kLPathSize, path);
    }
    char app[kLPathSize];
    // A null sub ends here, after the program folder has been looked for or made.
    if (!GetUserDataFolderApp(app) || !sub) {
        out[0] = '\0';
        return false;
    }
    std::string path = Join(app, sub);
    if (!EnsureFolder(path)) {
        out[0] = '\0';
        return false;
    }
    return Deliver(out, kLPathSize, path);
}

bool LFile::GetApplicationsFolder(char* out)
{
    // The home of add-on application packages, one folder per program.
    return Deliver(out, kLPathSize, "/opt");
}

bool LFile::GetInstalledApplicationExePath(char* out, const char* bundle)
{
    if (!bundle)
        bundle = "";
    // A bundle in the user's own "Applications" folder takes precedence over the shared folder.
    std::string own = Join(Join(platform::system::HomeFolder(), "Applications"), bundle);
    if (TestFolderExists(own.c_str()))
        return Deliver(out, kLPathSize, own);
    char applications[kLPathSize];
    GetApplicationsFolder(applications);
    // The shared bundle is reported only when its folder is there, though out keeps the path
    // either way.
    if (!_MakeFilePath(out, applications, bundle, ""))
        return false;
    return TestFolderExists(out);
}

bool LFile::GetHelpFolder(char* out)
{
    std::string resources = platform::system::ResourcesFolder();
    if (resources.empty()) {
        out[0] = '\0';
        return false;
    }
    // The help folder is not checked for existence.
    return Deliver(out, kLPathSize, Join(resources, "help"));
}

bool LGetBundleFolder(char* out, unsigned long size)
{
    return Deliver(out, size, platform::system::ExecutableFolder());
}

bool LGetBundleExeFile(char* out, unsigned long size)
{
    return Deliver(out, size, platform::system::ExecutablePath());
}

bool LGetBundleResourcesFolder(char* out, unsigned long size)
{
    return Deliver(out, size, platform::system::ResourcesFolder());
}

bool LGetInstalledApplicationResourcesFolder(char* out, unsigned long size)
{
    // Gives the same folder as LGetBundleResourcesFolder.
    return Deliver(out, size, platform::system::ResourcesFolder());
}

uint64_t LMemoryGetFreeHeapSize()
{
    return platform::system::FreeMemory();
}

void LMapDriveNumberToMountPoint(unsigned char drive, char* out)
{
    // Cleared first, so drive 255 leaves an empty string.
    out[0] = '\0';
    if (drive == 255)
        return;
    Deliver(out, kLPathSize, platform::system::OpticalDriveMountPoint(drive));
}
