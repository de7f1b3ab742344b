// Whose size a window has: the user's (who resized it) or the program's. The program asks the
// window for sizes; the display gives it sizes, those asked for or others. A size given is the
// program's when it is one asked for and not yet given (sizes asked for one after the other come
// in their order), or the one the window had last, each as the smallest size lets it be (the
// window grows to it when a larger text makes it larger) and as large as the work area holds; or
// when it is one of the program's given before, since the user last gave one: a window manager
// tells a size again after the program has asked for another (a size too large for the screen,
// then the one fitted to it: the first comes back once more, late). Any other is the user's.
// Sizes are the whole window's in points. Plain arithmetic, no toolkit.
#pragma once

#include "platform/ui/LUiTypes.h"

#include <optional>
#include <utility>
#include <vector>

class LWindowSizeChoice {
public:
    // The program asked the window for that size.
    void Asked(LUiSize size);
    // The user chose that size at an earlier time (it was stored), and the window is given it
    // back now, as large as its smallest size and the work area let it be.
    void StoredIsUsers(LUiSize size);
    // The display gave the window that size while the smallest size it may have was min and the
    // largest the work area holds was largest (0 where not known). True when the user gave it;
    // never when usersToo is false (the user cannot have resized the window: it is not shown
    // yet, or cannot be resized).
    bool Given(LUiSize size, LUiSize min, LUiSize largest, bool usersToo);
    // The size the user chose last; none while the window has only had sizes of the program's.
    std::optional<LUiSize> UserSize() const { return fUser; }
    // Whether the user's size is the stored one, the window not resized by the user since.
    bool UserSizeIsStored() const { return fUserStored; }
    // The size given last was the window manager's for a window it then told maximised, full
    // screen or tiled (LUnzoomedSize::Zoomed): not the user's.
    void LastGivenWasZoomed();

private:
    std::vector<LUiSize> fAsked; // asked for and not given yet, oldest first
    std::vector<LUiSize> fGiven; // the program's given since the user's last, oldest first
    std::optional<LUiSize> fLast; // the size asked for last, or the user's when it came later
    std::optional<LUiSize> fUser;
    bool fUserStored = false;
    // The user's before the size given last, when that one was taken for the user's.
    std::optional<std::pair<std::optional<LUiSize>, bool>> fUserBefore;
};

// The content size a window comes back to from maximised, full screen or tiled: the last it had
// in none of those states, the program's or the user's. The window manager may give the window
// its maximised size before it tells that the window is maximised: a size that came just before
// that news and that the window still has then is the window manager's. Each size is had with
// the window's own (its X window's) at that time; times in microseconds of a monotonic clock.
// Plain arithmetic, no toolkit.
class LUnzoomedSize {
public:
    // The window has that content size, its own size window, in none of those states (a size
    // the program asked for comes before the window manager's).
    void Had(LUiSize size, LUiSize window, long long now, bool asked);
    // The window went maximised, full screen or tiled; its own size is window now. True when
    // the size it had last is the window manager's for that state.
    bool Zoomed(LUiSize window, long long now);
    // The size the window comes back to; none before it has had one.
    std::optional<LUiSize> Size() const { return fSize; }

private:
    std::optional<LUiSize> fSize;
    std::optional<LUiSize> fBefore; // the one before it
    LUiSize fWindow; // the window's own size with fSize
    long long fAt = 0;
};
