// The user's locale.
//
// LGetLocale sets the process locale from the user's environment once, for every category but
// LC_NUMERIC, which stays "C": numbers in settings and files are always read and written with a
// decimal point, whatever the user's language.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

// On the first call sets the locale (above) and returns setlocale(category, null); later calls
// return that same text whatever the category.
const char* LGetLocale(int category);

// The language code of the user's locale ("sv" for sv_SE.UTF-8), at most 259 bytes; "sv" when
// the locale names no language (C, POSIX or nothing).
void LGetLocaleLanguageISO639(char* out);

// Whether the user's locale measures in metric units. The measurement category of the
// environment's locale when it is installed, else its territory (United States, Liberia and
// Myanmar measure in imperial units); metric when nothing is known.
bool LLocaleIsMetric();

// The start-up default of the measurement unit: 0 metric, 1 imperial (from LLocaleIsMetric).
int LLocaleGetDefaultMeasurementUnit();

// The decimal sign of the user's locale, for numbers shown to the user and read from them ("," for
// sv_SE.UTF-8, "." for C): that of the numeric category the environment names (LC_ALL,
// LC_NUMERIC, LANG), while the process itself keeps LC_NUMERIC at "C". A point when that locale
// is not installed.
std::string LLocaleDecimalSign();
// The local date and time of day of when, as the locale writes them (its date form and its time
// form: "2025-03-12 14:03:05" in sv_SE): the user's time locale (LC_ALL, LC_TIME, LANG) when
// locale is null. A locale that names no language (C, POSIX), or one not installed, writes the
// Swedish form of the program's texts.
std::string LLocaleFormatDateTime(time_t when, const char* locale = nullptr);
