/*
 * Tests the locale helpers against controlled LANG, LC_ALL and LC_MEASUREMENT settings: the
 * language code, the measurement system, the decimal sign and date formatting. Each test sets the
 * environment with SetEnv first. The process's numeric locale must stay "C" so that printf and
 * strtod keep the dot. Checks that need the Swedish or US locale are skipped when it is not
 * installed.
 */
#include "lfw/gen/LLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <locale.h>
#include <string>

namespace {

// Sets or unsets the four variables, with null meaning unset; LC_MESSAGES is always unset so it
// cannot decide any outcome.
void SetEnv(const char* lcAll, const char* lang, const char* measurement = nullptr)
{
    for (auto [name, value] : { std::pair { "LC_ALL", lcAll }, { "LANG", lang },
             { "LC_MEASUREMENT", measurement }, { "LC_MESSAGES", nullptr } }) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
}

} // namespace

TEST(Locale, TheUsersLocaleLeavesNumbersAlone)
{
    SetEnv(nullptr, "sv_SE.UTF-8");
    const char* name = LGetLocale(LC_CTYPE);
    EXPECT_STREQ(LGetLocale(LC_TIME), name); // cached whatever the category
    // Only the character and collation categories follow the user. LC_NUMERIC stays "C", so 0.2
    // prints and 0.25 parses with a dot.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
    char text[32];
    snprintf(text, sizeof text, "%.1f", 0.2);
    EXPECT_STREQ(text, "0.2");
    EXPECT_DOUBLE_EQ(strtod("0.25", nullptr), 0.25);
    // setlocale falls back when sv_SE is not installed, so the name checks are skipped unless the
    // active name starts with sv_SE.
    if (std::string(setlocale(LC_CTYPE, nullptr)).rfind("sv_SE", 0) != 0)
        GTEST_SKIP() << "the Swedish locale is not installed";
    EXPECT_STREQ(name, setlocale(LC_CTYPE, nullptr));
    EXPECT_STREQ(setlocale(LC_COLLATE, nullptr), name);
}

TEST(Locale, LanguageCode)
{
    char code[260];
    SetEnv(nullptr, "sv_SE.UTF-8");
    LGetLocaleLanguageISO639(code);
    EXPECT_STREQ(code, "sv");
    // LC_ALL wins over LANG, and only the part before the underscore is the code:
    // "de_AT.UTF-8@euro" gives "de".
    SetEnv("de_AT.UTF-8@euro", "sv_SE.UTF-8");
    LGetLocaleLanguageISO639(code);
    EXPECT_STREQ(code, "de");
    SetEnv(nullptr, "C.UTF-8");
    LGetLocaleLanguageISO639(code);
    EXPECT_STREQ(code, "sv"); // no language: Swedish
    SetEnv(nullptr, nullptr);
    LGetLocaleLanguageISO639(code);
    EXPECT_STREQ(code, "sv");
    // The POSIX locale names no language either, and as LC_ALL it keeps LANG's English from being
    // used.
    SetEnv("POSIX", "en_GB.UTF-8");
    LGetLocaleLanguageISO639(code);
    EXPECT_STREQ(code, "sv");
}

TEST(Locale, MetricOrImperial)
{
    SetEnv(nullptr, "sv_SE.UTF-8");
    EXPECT_TRUE(LLocaleIsMetric());
    EXPECT_EQ(LLocaleGetDefaultMeasurementUnit(), 0);
    // LC_MEASUREMENT overrides LANG for this setting alone; the US value makes the unit 1 instead
    // of 0.
    SetEnv(nullptr, "sv_SE.UTF-8", "en_US.UTF-8");
    EXPECT_FALSE(LLocaleIsMetric());
    EXPECT_EQ(LLocaleGetDefaultMeasurementUnit(), 1);
    SetEnv("en_US", "sv_SE.UTF-8");
    EXPECT_FALSE(LLocaleIsMetric());
    SetEnv(nullptr, "en_GB.UTF-8");
    EXPECT_TRUE(LLocaleIsMetric());
    SetEnv(nullptr, nullptr);
    EXPECT_TRUE(LLocaleIsMetric());
}

TEST(Locale, DecimalSignOfTheUsersNumbers)
{
    SetEnv(nullptr, "C.UTF-8");
    EXPECT_EQ(LLocaleDecimalSign(), ".");
    SetEnv(nullptr, "sv_SE.UTF-8");
    // A probe locale tells whether sv_SE is installed; it is freed at once and plays no part in
    // the call under test.
    locale_t swedish = newlocale(LC_NUMERIC_MASK, "sv_SE.UTF-8", locale_t(0));
    if (!swedish)
        GTEST_SKIP() << "the Swedish locale is not installed";
    freelocale(swedish);
    EXPECT_EQ(LLocaleDecimalSign(), ",");
    SetEnv("C.UTF-8", "sv_SE.UTF-8"); // LC_ALL first
    EXPECT_EQ(LLocaleDecimalSign(), ".");
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
}

// A date and time of day in the user's time locale's own forms; the Swedish form where the
// locale names no language or is not installed.
TEST(Locale, DatesAndTimesInTheUsersForm)
{
    const char* zone = getenv("TZ");
    const std::string savedZone = zone ? zone : "";
    // A POSIX TZ rule one hour east of UTC, with summer time from the last Sunday of March, so
    // 13:03:05 UTC on 12 March is 14:03:05 local.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const time_t when = 1741784585; // 2025-03-12 13:03:05 UTC
    EXPECT_EQ(LLocaleFormatDateTime(when, "C.UTF-8"), "2025-03-12 14:03:05");
    EXPECT_EQ(LLocaleFormatDateTime(when, "xx_YY.UTF-8"), "2025-03-12 14:03:05");
    SetEnv(nullptr, "C.UTF-8");
    EXPECT_EQ(LLocaleFormatDateTime(when), "2025-03-12 14:03:05");
    if (locale_t sv = newlocale(LC_TIME_MASK, "sv_SE.UTF-8", static_cast<locale_t>(0))) {
        freelocale(sv);
        EXPECT_EQ(LLocaleFormatDateTime(when, "sv_SE.UTF-8"), "2025-03-12 14:03:05");
        setenv("LC_TIME", "sv_SE.UTF-8", 1);
        EXPECT_EQ(LLocaleFormatDateTime(when), "2025-03-12 14:03:05");
        unsetenv("LC_TIME");
    }
    // Another locale's own forms, where one is installed.
    if (locale_t us = newlocale(LC_TIME_MASK, "en_US.UTF-8", static_cast<locale_t>(0))) {
        freelocale(us);
        // The US form puts the month first and uses a 12-hour clock, so 14:03:05 becomes 02:03:05
        // PM.
        EXPECT_EQ(LLocaleFormatDateTime(when, "en_US.UTF-8"), "03/12/2025 02:03:05 PM");
    }
    if (savedZone.empty())
        unsetenv("TZ");
    else
        setenv("TZ", savedZone.c_str(), 1);
    tzset();
}
