/*
 * Reads the user's locale from the environment to give a language code, the measurement system,
 * the decimal sign and a formatted date. Each query takes the first non-empty of LC_ALL, its
 * category's variable and LANG through _Env, and treats C and POSIX names as neutral through
 * _IsNeutral. A named locale is loaded with newlocale so that nl_langinfo_l can be asked without
 * calling setlocale. Only LGetLocale changes the process locale, once, and it sets LC_NUMERIC back
 * to "C". LLocaleDecimalSign keeps a cache, guarded by a mutex, of the last name it read and the
 * sign it found.
 */
#include "lfw/gen/LLocale.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <string>

namespace {

// The first non-empty of the variables, in order.
const char* _Env(const char* a, const char* b, const char* c)
{
    for (const char* name : { a, b, c }) {
        if (!name)
            continue;
        const char* value = getenv(name);
        if (value && value[0])
            return value;
    }
    // Returns "" rather than null, so callers can pass the result to _IsNeutral, strchr or
    // newlocale without a check.
    return "";
}

bool _IsNeutral(const char* name)
{
    // "C.UTF-8" matches the "C." prefix, so it counts as neutral just as "", "C" and "POSIX" do.
    return !name[0] || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0
        || strncmp(name, "C.", 2) == 0;
}

} // namespace

const char* LGetLocale(int category)
{
    static std::once_flag once;
    static char cached[260];
    std::call_once(once, [category] {
        // The empty name takes the locale from the environment (LC_ALL, LC_*, LANG).
        setlocale(LC_ALL, "");
        // The environment may have set a comma locale for numbers; setting it back to "C" keeps
        // strtod and printf using a decimal point.
        setlocale(LC_NUMERIC, "C");
        const char* name = setlocale(category, nullptr);
        // Text longer than 259 bytes is cut, and the last byte of the zero-filled static array
        // stays the terminator.
        strncpy(cached, name ? name : "C", sizeof cached - 1);
    });
    return cached;
}

void LGetLocaleLanguageISO639(char* out)
{
    const char* name = _Env("LC_ALL", "LC_MESSAGES", "LANG");
    size_t n = 0;
    if (!_IsNeutral(name)) {
        // Copies the leading letters and stops at the territory, codeset or modifier:
        // "sv_SE.UTF-8" gives "sv" and "de@euro" gives "de". The out buffer must hold 260 bytes.
        while (n < 259 && name[n] && name[n] != '_' && name[n] != '.' && name[n] != '@'
            && isalpha(static_cast<unsigned char>(name[n]))) {
            out[n] = static_cast<char>(tolower(static_cast<unsigned char>(name[n])));
            ++n;
        }
    }
    // A neutral name, or one that starts with a non-letter, leaves n at 0.
    if (n == 0) {
        strcpy(out, "sv");
        return;
    }
    out[n] = '\0';
}

bool LLocaleIsMetric()
{
    const char* name = _Env("LC_ALL", "LC_MEASUREMENT", "LANG");
    if (_IsNeutral(name))
        return true;
    // Read the measurement category of that locale without touching the process locale.
    if (locale_t loc = newlocale(LC_MEASUREMENT_MASK, name, static_cast<locale_t>(0))) {
        const char* value = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
        // The first byte of the value is the number 1 or 2; a null value counts as 1, which is
        // metric.
        int measurement = value ? static_cast<unsigned char>(value[0]) : 1;
        freelocale(loc);
        return measurement != 2; // 1 metric, 2 imperial
    }
    // Not installed: judge by the territory ("en_US.UTF-8").
    const char* territory = strchr(name, '_');
    if (!territory)
        return true;
    char code[3] = { 0, 0, 0 };
    // Copies up to two bytes after the '_' and stops at the end of the string: "en_US.UTF-8" gives
    // "US", and "xx_U" gives "U".
    for (int i = 0; i < 2 && territory[i + 1]; ++i)
        code[i] = static_cast<char>(toupper(static_cast<unsigned char>(territory[i + 1])));
    return strcmp(code, "US") != 0 && strcmp(code, "LR") != 0 && strcmp(code, "MM") != 0;
}

int LLocaleGetDefaultMeasurementUnit()
{
    return LLocaleIsMetric() ? 0 : 1;
}

std::string LLocaleDecimalSign()
{
    // Kept for the name the environment gives; a name changed later is read afresh.
    static std::mutex lock;
    static std::string cachedName = "C", cachedSign = ".";
    const std::string name = _Env("LC_ALL", "LC_NUMERIC", "LANG");
    std::lock_guard<std::mutex> guard(lock);
    // The lock covers both the comparison and the update, so the name and the sign always stay a
    // matching pair. The starting pair "C"/"." already matches what a neutral name would yield.
    if (name == cachedName)
        return cachedSign;
    std::string sign = ".";
    if (!_IsNeutral(name.c_str())) {
        if (locale_t loc = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(0))) {
            const char* radix = nl_langinfo_l(RADIXCHAR, loc);
            if (radix && radix[0])
                sign = radix;
            freelocale(loc);
        }
    }
    cachedName = name;
    cachedSign = sign;
    return sign;
}

std::string LLocaleFormatDateTime(time_t when, const char* locale)
{
    // A locale passed in by the caller takes the place of the environment.
    const char* name = locale ? locale : _Env("LC_ALL", "LC_TIME", "LANG");
    struct tm fields { };
    if (!localtime_r(&when, &fields))
        return "";
    char text[256] = "";
    // A neutral name skips newlocale, so loc stays null and the fixed form below is used.
    locale_t loc = _IsNeutral(name) ? static_cast<locale_t>(0)
                                    : newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
    if (loc) {
        const std::string form
            = std::string(nl_langinfo_l(D_FMT, loc)) + " " + nl_langinfo_l(T_FMT, loc);
        // strftime_l returns 0 when the text does not fit in 256 bytes or comes out empty; the
        // fixed form is then written instead.
        const size_t n = strftime_l(text, sizeof text, form.c_str(), &fields, loc);
        freelocale(loc);
        if (n > 0)
            return text;
    }
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}
