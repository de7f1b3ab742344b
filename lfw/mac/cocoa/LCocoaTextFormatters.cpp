#include "lfw/mac/cocoa/LCocoaTextFormatters.h"

#include "lfw/gen/LLocale.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <glib.h>

uint64_t LCocoaUtf16Length(const std::string& text)
{
    uint64_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80)
            continue; // continuation
        n += c >= 0xF0 ? 2 : 1; // four-byte sequences are surrogate pairs
    }
    return n;
}

bool LCocoaTextFieldFormatter::isPartialStringValid(const std::string& partial, std::string*) const
{
    return uMaximumTextLength == 0 || LCocoaUtf16Length(partial) <= uMaximumTextLength;
}

namespace {

bool IsBlank(gunichar c)
{
    return g_unichar_isspace(c) || c == 0x85 || c == 0xA0;
}

// A decimal separator at p: a point, a comma or the user's decimal sign; its length, or 0.
size_t SeparatorAt(const char* p, const char* end, const std::string& sign)
{
    if (p < end && (*p == '.' || *p == ','))
        return 1;
    if (!sign.empty() && size_t(end - p) >= sign.size() && std::equal(sign.begin(), sign.end(), p))
        return sign.size();
    return 0;
}

// One integer with optional blanks before (and after) it, and nothing else but a decimal
// separator and digits right after the integer (which its reader leaves out).
bool IsOneInteger(const std::string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    auto skipBlanks = [&] {
        while (p < end) {
            gunichar c = g_utf8_get_char_validated(p, end - p);
            if (c == gunichar(-1) || c == gunichar(-2) || !IsBlank(c))
                break;
            p = g_utf8_next_char(p);
        }
    };
    skipBlanks();
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    if (p == digits)
        return false;
    if (size_t n = SeparatorAt(p, end, LLocaleDecimalSign())) {
        p += n;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
    }
    skipBlanks();
    return p == end;
}

} // namespace

bool LNumberValueFormatter::isPartialStringValid(
    const std::string& partial, std::string* error) const
{
    if (_maximumTextLength && LCocoaUtf16Length(partial) > _maximumTextLength)
        return false;
    // The empty text passes as an intermediate state: GTK deletes a selection before it
    // inserts what was typed over it.
    if (bDecimal || partial.empty())
        return true;
    if (IsOneInteger(partial))
        return true;
    if (error)
        *error = kLNumberOnlyError;
    return false;
}

std::string LNumberValueFormatter::editingStringForValue(double value) const
{
    // Written with a point whatever the process's locale, then given the user's sign.
    char buffer[400];
    std::to_chars_result r;
    if (!bDecimal)
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    else if (iMaximumFractionDigits >= 0)
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
            iMaximumFractionDigits);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (r.ec != std::errc())
        return std::string();
    std::string text(buffer, r.ptr);
    const size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, LLocaleDecimalSign());
    return text;
}

double LNumberFromFieldText(const std::string& text)
{
    std::string t = text;
    const std::string sign = LLocaleDecimalSign();
    if (sign != "." && sign != ",")
        for (size_t at = t.find(sign); at != std::string::npos; at = t.find(sign, at + 1))
            t.replace(at, sign.size(), ".");
    std::replace(t.begin(), t.end(), ',', '.');
    for (char c : t)
        if (std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E')
            return NAN;
    const char* s = t.c_str();
    while (*s == ' ')
        ++s;
    char* end = nullptr;
    double v = g_ascii_strtod(s, &end);
    if (end == s)
        return NAN;
    while (*end == ' ')
        ++end;
    return *end ? NAN : v;
}

bool LEditControlFormatter::isPartialStringValid(const std::string& partial, std::string*) const
{
    return pFunc && pFunc(partial.c_str());
}
