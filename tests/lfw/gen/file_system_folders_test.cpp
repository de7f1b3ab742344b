/*
 * Tests where the library places the user's and the program's folders, by pointing HOME and the
 * XDG variables at temporary folders. FakeHome records each variable it changes and restores it
 * when the test ends, so the folder lookups see only the fake home. The tests check which folders
 * the lookups create and which they only report. They also check that an answer too long for its
 * buffer is refused rather than cut.
 */
#include "lfw/gen/LFile.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Points HOME and the XDG folders at a fresh folder for one test.
class FakeHome {
public:
    FakeHome()
    {
        // HOME points at the fresh folder and the three XDG variables are unset, so each lookup
        // falls back to paths under the fake home.
        Save("HOME", m_home.Path().c_str());
        Save("XDG_CONFIG_HOME", nullptr);
        Save("XDG_DATA_HOME", nullptr);
        Save("XDG_CACHE_HOME", nullptr);
    }
    ~FakeHome()
    {
        // A saved empty string stands for a variable that was unset, so a variable that held an
        // empty value is unset here rather than restored.
        for (auto& [name, value] : m_saved) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    const TemporaryFolder& Home() const { return m_home; }
    // Records the variable's current value before changing it; a null value unsets the variable.
    void Save(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? old : "");
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    TemporaryFolder m_home;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

} // namespace

TEST(SpecialFolders, UserFoldersAreMadeWhenMissing)
{
    FakeHome fake;
    const TemporaryFolder& home = fake.Home();
    char out[kLPathSize];
    // No user-dirs.dirs: the home folder, no "Documents" or "Pictures" made in it.
    ASSERT_TRUE(LFile::GetUserDocumentsFolder(out));
    EXPECT_EQ(std::string(out), home.Path());
    ASSERT_TRUE(LFile::GetUserPicturesFolder(out));
    EXPECT_EQ(std::string(out), home.Path());
    EXPECT_FALSE(fs::exists(home / "Documents"));
    EXPECT_FALSE(fs::exists(home / "Pictures"));
    // Set but not there: the home folder, the folder not made either.
    fs::create_directories(home / ".config");
    // The dirs file names folders that do not exist yet, so the lookup must check the folder
    // itself and not just the setting.
    TemporaryFolder::WriteFile(home / ".config/user-dirs.dirs",
        "XDG_DOCUMENTS_DIR=\"$HOME/Dokument\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    ASSERT_TRUE(LFile::GetUserDocumentsFolder(out));
    EXPECT_EQ(std::string(out), home.Path());
    EXPECT_FALSE(fs::exists(home / "Dokument"));
    // Set and there: that folder.
    fs::create_directories(home / "Bilder");
    ASSERT_TRUE(LFile::GetUserPicturesFolder(out));
    // Once Bilder exists, the configured path is returned with $HOME replaced by the fake home.
    EXPECT_EQ(std::string(out), home / "Bilder");
    // The program's own folders are made.
    ASSERT_TRUE(LFile::GetTempFolder(out));
    EXPECT_EQ(std::string(out), home / ".cache/vorantel");
    EXPECT_TRUE(fs::is_directory(out));
    // The second argument does not change the result: the folder is the program's fixed name under
    // the data home.
    ASSERT_TRUE(LFile::GetUserDataFolderApp(out, "ignored"));
    EXPECT_EQ(std::string(out), home / ".local/share/vorantel");
    ASSERT_TRUE(LFile::GetUserDataFolderAppSubFolder("Logs", out));
    EXPECT_EQ(std::string(out), home / ".local/share/vorantel/Logs");
    EXPECT_TRUE(fs::is_directory(out));
}

TEST(SpecialFolders, ConfiguredFoldersWinOverTheFallback)
{
    FakeHome fake;
    TemporaryFolder cache;
    // XDG_CACHE_HOME now points at another fresh folder, so the fallback argument is not used and
    // nothing named after it appears under home.
    fake.Save("XDG_CACHE_HOME", cache.Path().c_str());
    char out[kLPathSize];
    ASSERT_TRUE(GetUserSpecialFolder(out, LUserSpecialFolder::Cache, "unused"));
    EXPECT_EQ(std::string(out), cache.Path());
    EXPECT_FALSE(fs::exists(fake.Home() / "unused"));
    ASSERT_TRUE(LFile::GetTempFolder(out));
    EXPECT_EQ(std::string(out), cache / "vorantel");
    // Nothing configured: the home folder joined with the fallback, made when missing.
    ASSERT_TRUE(GetUserSpecialFolder(out, LUserSpecialFolder::Data, "Some/Data"));
    EXPECT_EQ(std::string(out), fake.Home() / "Some/Data");
    EXPECT_TRUE(fs::is_directory(out));
}

TEST(SpecialFolders, AFolderTooLongForItsBufferIsRefused)
{
    FakeHome fake;
    // The path is the home path plus 1 + 200 + 1 + 50 bytes. With "/vorantel" added it is at least
    // 261 bytes, past the 259 the buffer holds, whatever the home path's length.
    std::string deep
        = fake.Home().Path() + "/" + std::string(200, 'd') + "/" + std::string(50, 'e');
    fake.Save("XDG_DATA_HOME", deep.c_str());
    char out[kLPathSize];
    // "<deep>/vorantel" is longer than 259 bytes: not cut, refused.
    EXPECT_FALSE(LFile::GetUserDataFolderApp(out));
    // On refusal the buffer holds an empty string, not a partial path.
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(LFile::GetUserDataFolderAppSubFolder("Logs", out));
    EXPECT_STREQ(out, "");
}

TEST(SpecialFolders, ProgramFoldersAndServices)
{
    char out[kLPathSize];
    ASSERT_TRUE(LGetBundleExeFile(out, sizeof out));
    EXPECT_TRUE(fs::exists(out));
    char folder[kLPathSize];
    ASSERT_TRUE(LGetBundleFolder(folder, sizeof folder));
    // The bundle folder is the folder holding the running executable.
    EXPECT_EQ(fs::path(out).parent_path().string(), folder);
    char tiny[4];
    // A four-byte buffer cannot hold the executable's path, so the call fails and leaves an empty
    // string.
    EXPECT_FALSE(LGetBundleExeFile(tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");

    TemporaryFolder resources;
    const char* old = std::getenv("VT_RESOURCES_DIR");
    std::string saved = old ? old : "";
    ::setenv("VT_RESOURCES_DIR", resources.Path().c_str(), 1);
    // With VT_RESOURCES_DIR set, both resource lookups return it unchanged, and the help folder is
    // its help subfolder.
    ASSERT_TRUE(LGetBundleResourcesFolder(out, sizeof out));
    EXPECT_EQ(std::string(out), resources.Path());
    ASSERT_TRUE(LGetInstalledApplicationResourcesFolder(out, sizeof out));
    EXPECT_EQ(std::string(out), resources.Path());
    ASSERT_TRUE(LFile::GetHelpFolder(out));
    EXPECT_EQ(std::string(out), resources / "help");
    if (old)
        ::setenv("VT_RESOURCES_DIR", saved.c_str(), 1);
    else
        ::unsetenv("VT_RESOURCES_DIR");

    EXPECT_GT(LMemoryGetFreeHeapSize(), 0u);
    // Drive numbers with no mount point, 255 and 200 here, write an empty string.
    LMapDriveNumberToMountPoint(255, out);
    EXPECT_STREQ(out, "");
    LMapDriveNumberToMountPoint(200, out); // no such drive here
    EXPECT_STREQ(out, "");
}
