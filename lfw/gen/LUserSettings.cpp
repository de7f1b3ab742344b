/*
 * Keeps the application's settings as strings in platform::prefs, under a domain and full keys of
 * the form "section/key". On top of that it gives typed getters, batched writes, deletion, folder
 * keys and numbered record lists. Reads and writes in the application's own domain go through
 * _Domain, which copies the domain under gDomainMutex, and through _FullKey, which is built by
 * _LSettingGetFullKeyName and cut to kLSettingKeySize. During static initialisation the file
 * installs _WriteSettingsFile as the store's file writer. A record list finds the first free
 * base/n/ path, and its iterator asks _LSettingPlistGetNextKey for the name after the current one.
 * The measurement default is an atomic that starts at -1 and is filled from the locale on first
 * use.
 */
#include "lfw/gen/LUserSettings.h"

#include "lfw/gen/LFileSave.h"
#include "lfw/gen/LLocale.h"
#include "platform/prefs/Prefs.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* kMakerPrefix = "se.zor.";

std::mutex gDomainMutex;
// Guarded by gDomainMutex, replaced by LSettingSetApplicationDomain, and read only through copies.
std::string gDomain = "se.zor.vorantel";

// The settings store is saved the way every other file is: a link followed and kept, the old
// file's permissions and owner kept; a new store is the user's alone.
bool _WriteSettingsFile(const std::string& path, const char* data, size_t length)
{
    struct stat st { };
    // Any stat failure, not only a missing file, counts as a new file and gets owner-only
    // permissions.
    const bool isNew = ::stat(path.c_str(), &st) != 0;
    LFileSave save;
    if (!save.Begin(path.c_str()))
        return false;
    if (isNew)
        ::fchmod(save.GetStream().GetDescriptor(), 0600);
    // A zero length skips the write, and committing then leaves an empty file.
    if (length && !save.GetStream().Write(data, length)) {
        save.Discard();
        return false;
    }
    return save.Commit();
}

// The comma operator calls SetFileWriter during static initialisation and yields true, so the call
// can start a const bool.
const bool gSettingsWriterInstalled = (platform::prefs::SetFileWriter(&_WriteSettingsFile), true);

std::string _Domain()
{
    std::lock_guard<std::mutex> lock(gDomainMutex);
    return gDomain;
}

std::string _FullKey(const char* section, const char* key)
{
    char full[kLSettingKeySize];
    _LSettingGetFullKeyName(full, section, key);
    return full;
}

locale_t _CLocale()
{
    // Created on the first call and never freed; it gives strtod_l the decimal point whatever the
    // process locale is.
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// A value of -1 means the default has not been decided yet.
std::atomic<int> gMeasurementDefault { -1 };

} // namespace

void LUserSettingsWriteInBackground()
{
    platform::prefs::WriteInBackground();
}

void LUserSettingsWaitForWrites()
{
    platform::prefs::WaitForWrites();
}

const char* LSettingGetApplicationDomain()
{
    // With a per-thread copy, the pointer stays valid on this thread until its next call, even if
    // another thread changes the domain.
    static thread_local std::string copy;
    copy = _Domain();
    return copy.c_str();
}

void LSettingSetApplicationDomain(const char* domain)
{
    std::lock_guard<std::mutex> lock(gDomainMutex);
    gDomain = domain ? domain : "";
}

void LSettingGetCFPreferencesApplicationKeyLongForApplication(
    char* out, const char* applicationName)
{
    char text[kLStringShortSize];
    // snprintf cuts the text to fit the buffer, and the whole text, prefix included, is then
    // lower-cased.
    snprintf(text, sizeof text, "%s%s", kMakerPrefix, applicationName ? applicationName : "");
    for (char* p = text; *p; ++p)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    utf8strlcpy(out, text, kLStringShortSize);
}

void _LSettingGetFullKeyName(char* out, const char* section, const char* key)
{
    if (!section)
        section = "";
    if (!key)
        key = "";
    size_t length = strlen(section);
    // Traced: ("a/", "b") gives "a/b", ("a", "b") gives "a/b", and ("", "b") gives "/b".
    const bool slash = length > 0 && section[length - 1] == '/';
    std::string full = std::string(section) + (slash ? "" : "/") + key;
    utf8strlcpy(out, full.c_str(), kLSettingKeySize);
}

bool _LSettingGetString(LSettingsUserRef, const char* section, const char* key, const char* def,
    LStringLongTemplate<char>& out)
{
    std::string value;
    // A stored empty value still counts as existing and returns true.
    if (platform::prefs::GetValue(_Domain(), _FullKey(section, key), value)) {
        out = value.c_str();
        return true;
    }
    out = def ? def : "";
    return false;
}

bool _LSettingGetString(
    LSettingsUserRef user, const char* section, const char* key, const char* def, char* out)
{
    LStringLongTemplate<char> value;
    bool exists = _LSettingGetString(user, section, key, def, value);
    utf8strlcpy(out, value.c_str(), kLStringShortSize);
    return exists;
}

bool _LUserSettingGetString(const char* section, const char* key, const char* def, char* out)
{
    return _LSettingGetString(kLSettingsCurrentUser, section, key, def, out);
}

bool _LUserSettingGetString(
    const char* section, const char* key, const char* def, LStringLongTemplate<char>& out)
{
    return _LSettingGetString(kLSettingsCurrentUser, section, key, def, out);
}

template <> int LUserSettingGet<int>(const char* section, const char* key, int def)
{
    LStringLongTemplate<char> value;
    // An empty stored value is treated as missing and gives the default.
    if (!_LUserSettingGetString(section, key, "", value) || !value.c_str()[0])
        return def;
    return static_cast<int>(strtol(value.c_str(), nullptr, 10));
}

template <> long LUserSettingGet<long>(const char* section, const char* key, long def)
{
    LStringLongTemplate<char> value;
    if (!_LUserSettingGetString(section, key, "", value) || !value.c_str()[0])
        return def;
    return static_cast<long>(strtoll(value.c_str(), nullptr, 10));
}

template <> double LUserSettingGet<double>(const char* section, const char* key, double def)
{
    LStringLongTemplate<char> value;
    if (!_LUserSettingGetString(section, key, "", value) || !value.c_str()[0])
        return def;
    // Settings always hold a decimal point, whatever the user's locale.
    return strtod_l(value.c_str(), nullptr, _CLocale());
}

void _LSettingSetString(LSettingsUserRef, const char* section, const char* key, const char* value)
{
    // A null value is stored as "", so the key still exists afterwards.
    platform::prefs::SetValue(_Domain(), _FullKey(section, key), value ? value : "");
}

void LUserSettingSetString(const char* section, const char* key, const char* value)
{
    _LSettingSetString(kLSettingsCurrentUser, section, key, value);
}

void LUserSettingSetStrings(
    const char* section, const char* const* keys, const char* const* values, size_t count)
{
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(count);
    // All full keys are built first, and one SetValues call then stores the whole batch. keys and
    // values must each hold count entries.
    for (size_t i = 0; i < count; ++i)
        entries.emplace_back(_FullKey(section, keys[i]), values[i] ? values[i] : "");
    platform::prefs::SetValues(_Domain(), entries);
}

void _LSettingForApplicationSetString(LSettingsUserRef, const char* applicationName,
    const char* section, const char* key, const char* value)
{
    char domain[kLStringShortSize];
    // The value goes to the other application's domain, not to _Domain.
    LSettingGetCFPreferencesApplicationKeyLongForApplication(domain, applicationName);
    platform::prefs::SetValue(domain, _FullKey(section, key), value ? value : "");
}

void _LSettingDeleteItem(LSettingsUserRef, const char* section, const char* key)
{
    platform::prefs::RemoveKeys(_Domain(), { _FullKey(section, key) });
}

void LUserSettingDeleteItem(const char* section, const char* key)
{
    // Deleting "Width" in a section also removes "__Width" in that section, with one RemoveKeys
    // call.
    std::string companion = std::string("__") + (key ? key : "");
    platform::prefs::RemoveKeys(
        _Domain(), { _FullKey(section, key), _FullKey(section, companion.c_str()) });
}

bool _LSettingTestKeyExists(LSettingsUserRef, const char* fullKey)
{
    // A null full key gives false without asking the store.
    return fullKey && platform::prefs::HasKey(_Domain(), fullKey);
}

bool LUserSettingTestKeyFullPathExists(LSettingsUserRef user, const char* fullKey)
{
    return _LSettingTestKeyExists(user, fullKey);
}

bool LUserSettingTestExists(const char* section, const char* key)
{
    return platform::prefs::HasKey(_Domain(), _FullKey(section, key));
}

void _LSettingMakePrimaryKeyFromPath(char* out, const char* path)
{
    std::string text = path ? path : "";
    // Traced: "a/b/" gives "b", "a" gives "a", and "" gives "".
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    size_t slash = text.rfind('/');
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    utf8strlcpy(out, text.c_str(), kLStringShortSize);
}

bool _LSettingMakeParentKeyPath(LSettingsUserRef user, const char* path)
{
    if (!path)
        return true;
    const char* p = path;
    // Leading slashes are skipped, so "/a/" never creates a key made of the slash alone.
    while (*p == '/')
        ++p;
    for (; *p; ++p) {
        // Only a slash that is not followed by another slash ends a prefix: "a/b/" makes the
        // prefixes "a/" and then "a/b/".
        if (*p != '/' || p[1] == '/')
            continue;
        char prefix[kLSettingKeySize];
        utf8strlcpy(prefix, std::string(path, size_t(p - path) + 1).c_str(), sizeof prefix);
        if (!_LSettingTestKeyExists(user, prefix)) {
            char name[kLStringShortSize];
            _LSettingMakePrimaryKeyFromPath(name, prefix);
            // The folder key's value is its last component, so "a/b/" stores "b".
            platform::prefs::SetValue(_Domain(), prefix, name);
        }
    }
    return true;
}

bool _LSettingPlistGetNextKey(LSettingsUserRef, const char* prefix, const char* after, char* out)
{
    out[0] = '\0';
    if (!prefix)
        prefix = "";
    if (!after)
        after = "";
    const size_t prefixLength = strlen(prefix);
    std::string best;
    bool found = false;
    // Every call scans all the keys in the domain; keys are cut to kLStringShortSize before they
    // are compared.
    for (const std::string& key : platform::prefs::GetKeys(_Domain())) {
        char text[kLStringShortSize];
        utf8strlcpy(text, key.c_str(), sizeof text);
        if (strncasecmp(text, prefix, prefixLength) != 0)
            continue;
        // The child name is what follows the prefix, up to the next slash: with prefix "List/",
        // the key "List/3/Title" gives "3".
        std::string name = text + prefixLength;
        size_t slash = name.find('/');
        if (slash != std::string::npos)
            name.erase(slash);
        // Empty names, from the key "List/" itself or from "List//", are skipped, and so is the
        // name passed as after.
        if (name.empty() || strcasecmp(name.c_str(), after) == 0)
            continue;
        if (after[0] && strcasecmp(name.c_str(), after) < 0)
            continue;
        // Keeping the lowest name that is not before after makes repeated calls walk upward. Equal
        // names do not compare less, so duplicates collapse into one.
        if (!found || strcasecmp(name.c_str(), best.c_str()) < 0) {
            best = name;
            found = true;
        }
    }
    if (found)
        utf8strlcpy(out, best.c_str(), kLStringShortSize);
    return found;
}

// Record lists

namespace {

void _RecordPath(char* out, const char* base, const char* name)
{
    size_t length = strlen(base);
    const bool slash = length > 0 && base[length - 1] == '/';
    // Traced: base "List" and name "3" give "List/3/"; an empty name gives "List//".
    std::string path = std::string(base) + (slash ? "" : "/") + name + "/";
    utf8strlcpy(out, path.c_str(), kLStringShortSize);
}

// A record exists when its folder key does, or any key lies under its path.
bool _RecordExists(LSettingsUserRef user, const char* path)
{
    if (_LSettingTestKeyExists(user, path))
        return true;
    const size_t length = strlen(path);
    for (const std::string& key : platform::prefs::GetKeys(_Domain()))
        if (key.size() > length && strncasecmp(key.c_str(), path, length) == 0)
            return true;
    return false;
}

} // namespace

LSettingsListTemplate<LUserSettingsRecord>::LSettingsListTemplate(
    const char* label, const char* base, LSettingsUserRef user)
    : fUser(user)
{
    utf8strlcpy(fLabel, label ? label : "", sizeof fLabel);
    utf8strlcpy(fBase, base ? base : "", sizeof fBase);
}

void LSettingsListTemplate<LUserSettingsRecord>::MakeRecordPath(char* out, const char* name) const
{
    _RecordPath(out, fBase, name);
}

void LSettingsListTemplate<LUserSettingsRecord>::CreateNewRecord(LUserSettingsRecord& record)
{
    // Counts up from 1 and takes the first number with nothing stored under it, so gaps are
    // reused: with records 1 and 3, the new one gets 2.
    for (int n = 1;; ++n) {
        record.user = fUser;
        snprintf(record.name, sizeof record.name, "%d", n);
        MakeRecordPath(record.path, record.name);
        if (!_RecordExists(fUser, record.path))
            break;
    }
    // Creating the folder keys makes this record exist, so the next call moves past its number.
    _LSettingMakeParentKeyPath(fUser, record.path);
}

LSettingsListIteratorTemplate<LUserSettingsRecord>::LSettingsListIteratorTemplate(
    const LSettingsListTemplate<LUserSettingsRecord>& list)
    : fUser(list.GetUser())
{
    utf8strlcpy(fLabel, list.GetLabel(), sizeof fLabel);
    utf8strlcpy(fBase, list.GetBase(), sizeof fBase);
    Take("");
}

void LSettingsListIteratorTemplate<LUserSettingsRecord>::Take(const char* after)
{
    char prefix[kLStringShortSize];
    _RecordPath(prefix, fBase, "");
    // Turns "List//" into "List/", the prefix under which record names are looked up.
    prefix[strlen(prefix) - 1] = '\0'; // base/ without the record's own slash
    char name[kLStringShortSize];
    if (_LSettingPlistGetNextKey(fUser, prefix, after, name)) {
        utf8strlcpy(fName, name, sizeof fName);
        _RecordPath(fPath, fBase, fName);
    } else {
        // An empty path makes IsValid false.
        fName[0] = fPath[0] = '\0';
    }
}

void LSettingsListIteratorTemplate<LUserSettingsRecord>::Next()
{
    if (!IsValid())
        return;
    char after[kLStringShortSize];
    // Take overwrites fName, so the current name is copied first.
    utf8strlcpy(after, fName, sizeof after);
    Take(after);
}

void LSettingsListIteratorTemplate<LUserSettingsRecord>::GetRecord(
    LUserSettingsRecord& record) const
{
    record.user = fUser;
    utf8strlcpy(record.name, fName, sizeof record.name);
    utf8strlcpy(record.path, fPath, sizeof record.path);
}

// Measurement unit

void LSettingSetMeasurementUnitDefault(int unit)
{
    // Any nonzero unit becomes 1.
    gMeasurementDefault = unit ? 1 : 0;
}

int LSettingGetMeasurementUnitDefault()
{
    int unit = gMeasurementDefault.load();
    if (unit < 0) {
        unit = LLocaleGetDefaultMeasurementUnit();
        gMeasurementDefault = unit;
    }
    return unit;
}

int LSettingGetMeasurementUnit()
{
    // A stored value overrides the default; a missing or empty key gives the default.
    return LUserSettingGet<int>(
        "Settings", "UnitsMeasurement", LSettingGetMeasurementUnitDefault());
}

int LUnitsGetMeasurementUnit()
{
    return LSettingGetMeasurementUnit();
}

void LSettingSetMeasurementUnit(int unit)
{
    char text[16];
    // Stored as decimal text as given; the value is not limited to 0 or 1 here.
    snprintf(text, sizeof text, "%d", unit);
    LUserSettingSetString("Settings", "UnitsMeasurement", text);
}
