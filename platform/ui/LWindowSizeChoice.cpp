#include "platform/ui/LWindowSizeChoice.h"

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

} // namespace

void LWindowSizeChoice::Asked(LUiSize size)
{
    // What the display still owes is given in order; a window asked for the same size again
    // gets it once. A size GTK never asked the display for (another asked for before it was
    // sent) stays in the list: the oldest go once it is long.
    if (fAsked.empty() || fAsked.back().width != size.width || fAsked.back().height != size.height)
        fAsked.push_back(size);
    if (fAsked.size() > 16)
        fAsked.erase(fAsked.begin());
    fLast = size;
}

void LWindowSizeChoice::AskedIsUsers()
{
    if (fLast)
        fUser = fLast;
}

bool LWindowSizeChoice::Given(LUiSize size, LUiSize min, LUiSize largest, bool usersToo)
{
    for (size_t i = 0; i < fAsked.size(); ++i)
        if (Follows(size, fAsked[i], min, largest)) {
            // The sizes asked for before it will not come any more.
            fAsked.erase(fAsked.begin(), fAsked.begin() + long(i) + 1);
            return false;
        }
    if (fLast && Follows(size, *fLast, min, largest))
        return false;
    fAsked.clear();
    fLast = size;
    if (!usersToo)
        return false;
    fUser = size;
    return true;
}
