#include "platform/ui/LWindowSizeChoice.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether a side of the size given comes from the side asked for: the same (a point off where
// sizes round), grown to the smallest size, or shrunk to the largest the work area holds.
bool Follows(double given, double asked, double min, double largest)
{
    if (std::abs(given - asked) <= 1)
        return true;
    if (given > asked)
        return given <= min + 1;
    return largest > 0 && given >= largest - 1;
}

bool Follows(LUiSize given, LUiSize asked, LUiSize min, LUiSize largest)
{
    return Follows(given.width, asked.width, min.width, largest.width)
        && Follows(given.height, asked.height, min.height, largest.height);
}

bool Same(LUiSize a, LUiSize b)
{
    return std::abs(a.width - b.width) <= 1 && std::abs(a.height - b.height) <= 1;
}

// The program's sizes kept to tell a late one by, and the sizes asked for not yet given.
constexpr size_t kKept = 16;

} // namespace

void LWindowSizeChoice::Asked(LUiSize size)
{
    // What the display still owes is given in order; a window asked for the same size again
    // gets it once. A size GTK never asked the display for (another asked for before it was
    // sent) stays in the list: the oldest go once it is long.
    if (fAsked.empty() || fAsked.back().width != size.width || fAsked.back().height != size.height)
        fAsked.push_back(size);
    if (fAsked.size() > kKept)
        fAsked.erase(fAsked.begin());
    fLast = size;
}

void LWindowSizeChoice::StoredIsUsers(LUiSize size)
{
    fUser = size;
    fUserStored = true;
}

bool LWindowSizeChoice::Given(LUiSize size, LUiSize min, LUiSize largest, bool usersToo)
{
    // The same size told again leaves whose the one before was as it is.
    if (fUserBefore && !(fUser && Same(*fUser, size)))
        fUserBefore.reset();
    auto programs = [&] {
        if (std::none_of(fGiven.begin(), fGiven.end(), [&](LUiSize s) { return Same(s, size); }))
            fGiven.push_back(size);
        if (fGiven.size() > kKept)
            fGiven.erase(fGiven.begin());
        return false;
    };
    for (size_t i = 0; i < fAsked.size(); ++i)
        if (Follows(size, fAsked[i], min, largest)) {
            // The sizes asked for before it will not come any more.
            fAsked.erase(fAsked.begin(), fAsked.begin() + long(i) + 1);
            return programs();
        }
    if (fLast && Follows(size, *fLast, min, largest))
        return programs();
    // The same as one of the program's given before: told again, late.
    if (std::any_of(fGiven.begin(), fGiven.end(), [&](LUiSize s) { return Same(s, size); }))
        return false;
    fAsked.clear();
    fLast = size;
    if (!usersToo)
        return programs();
    fGiven.clear();
    fUserBefore.emplace(fUser, fUserStored);
    fUser = size;
    fUserStored = false;
    return true;
}

void LWindowSizeChoice::LastGivenWasZoomed()
{
    if (!fUserBefore)
        return;
    fUser = fUserBefore->first;
    fUserStored = fUserBefore->second;
    fUserBefore.reset();
}

namespace {

// How soon after a size the window manager tells that the window is maximised, when the size is
// its maximised one.
constexpr long long kJustBeforeUs = 500000;

} // namespace

void LUnzoomedSize::Had(LUiSize size, LUiSize window, long long now, bool asked)
{
    fWindow = window;
    // The same size told again has stood since it came first.
    if (fSize && Same(*fSize, size))
        return;
    fBefore = fSize;
    fSize = size;
    fAt = asked ? now - kJustBeforeUs : now;
}

bool LUnzoomedSize::Zoomed(LUiSize window, long long now)
{
    const bool managers = fSize && now - fAt < kJustBeforeUs && Same(window, fWindow) && fBefore;
    if (managers)
        fSize = fBefore;
    fBefore.reset();
    return managers;
}
