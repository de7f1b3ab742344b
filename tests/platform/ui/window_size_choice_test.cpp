// Whose size a window has, told from the sizes the program asks for and those the display gives,
// in the orders a window manager gives them.
#include "platform/ui/LWindowSizeChoice.h"

#include <gtest/gtest.h>

namespace {

std::string Text(const std::optional<LUiSize>& size)
{
    return size ? std::to_string(int(size->width)) + "x" + std::to_string(int(size->height))
                : "none";
}

} // namespace

// A dialog at a larger text on a screen of 1600 x 1000 under openbox: it asks for a size too
// large for the screen, then for the one fitted to it; the window manager tells the first once
// more after the second (a late notice of its own), then the second again. All are the
// program's; a size the user gives afterwards is the user's, also one of those.
TEST(WindowSizeChoice, ASizeOfTheProgramsToldAgainLateIsNotTheUsers)
{
    LWindowSizeChoice choice;
    const LUiSize min { 1598, 975 }, largest { 1598, 975 };
    choice.Asked({ 1600, 1007 });
    EXPECT_FALSE(choice.Given({ 1600, 1007 }, min, largest, true));
    choice.Asked({ 1598, 975 });
    EXPECT_FALSE(choice.Given({ 1598, 975 }, min, largest, true));
    EXPECT_FALSE(choice.Given({ 1600, 1007 }, min, largest, true));
    EXPECT_FALSE(choice.Given({ 1598, 975 }, min, largest, true));
    EXPECT_EQ(Text(choice.UserSize()), "none");

    EXPECT_TRUE(choice.Given({ 1200, 800 }, { 920, 668 }, largest, true));
    EXPECT_TRUE(choice.Given({ 1600, 1007 }, { 920, 668 }, largest, true));
    EXPECT_EQ(Text(choice.UserSize()), "1600x1007");
}

// A size the user chose at 96 dpi given back at 192, where the window grows to its smallest size
// as large as the screen: the user's size is still the stored one (not the size the window got)
// until the user resizes the window.
TEST(WindowSizeChoice, AStoredSizeGivenBackFittedStaysTheUsers)
{
    LWindowSizeChoice choice;
    const LUiSize min { 1500, 900 }, largest { 1598, 975 };
    choice.Asked({ 1500, 900 });
    choice.StoredIsUsers({ 1000, 720 });
    EXPECT_FALSE(choice.Given({ 1500, 900 }, min, largest, true));
    EXPECT_EQ(Text(choice.UserSize()), "1000x720");
    EXPECT_TRUE(choice.UserSizeIsStored());

    EXPECT_TRUE(choice.Given({ 1550, 950 }, min, largest, true));
    EXPECT_EQ(Text(choice.UserSize()), "1550x950");
    EXPECT_FALSE(choice.UserSizeIsStored());
}

// A dialog the user gave 1000 x 700, then maximised with the window manager's key: the maximised
// size comes before the news of the state, and is taken for the user's until that news comes.
TEST(WindowSizeChoice, TheMaximisedSizeBeforeTheStateIsNotTheUsers)
{
    LWindowSizeChoice choice;
    const LUiSize min { 600, 400 }, largest { 1598, 975 };
    choice.Asked({ 900, 600 });
    EXPECT_FALSE(choice.Given({ 900, 600 }, min, largest, true));
    EXPECT_TRUE(choice.Given({ 1000, 700 }, min, largest, true));
    EXPECT_TRUE(choice.Given({ 1598, 975 }, min, largest, true));
    EXPECT_FALSE(choice.Given({ 1598, 975 }, min, largest, true));
    choice.LastGivenWasZoomed();
    EXPECT_EQ(Text(choice.UserSize()), "1000x700");
    choice.LastGivenWasZoomed();
    EXPECT_EQ(Text(choice.UserSize()), "1000x700");
}

// The size a window comes back to from maximised: the user's 1200 x 800 (its X window 1210 x 860),
// also when the window manager gives the maximised size before it tells that the window is
// maximised, and when it tells first, even right after the user's size. A size the program asks
// for counts at once; one that stood for a while is not the window manager's.
TEST(UnzoomedSize, TheWindowManagersSizeJustBeforeTheStateIsLeftOut)
{
    constexpr long long kSecond = 1000000;
    const LUiSize user { 1200, 800 }, userWindow { 1210, 860 }, maximised { 1600, 1000 };
    LUnzoomedSize size;
    size.Had({ 1000, 700 }, { 1010, 760 }, 0, true);
    EXPECT_FALSE(size.Zoomed(maximised, 1000));
    EXPECT_EQ(Text(size.Size()), "1000x700");

    // The maximised size, then the state.
    size.Had(user, userWindow, 5 * kSecond, false);
    size.Had({ 1590, 940 }, maximised, 9 * kSecond, false);
    EXPECT_TRUE(size.Zoomed(maximised, 9 * kSecond + 2000));
    EXPECT_EQ(Text(size.Size()), "1200x800");

    // The state first, a moment after the user's size: the maximised one comes afterwards.
    size.Had(user, userWindow, 20 * kSecond, false);
    EXPECT_FALSE(size.Zoomed(maximised, 20 * kSecond + 300000));
    EXPECT_EQ(Text(size.Size()), "1200x800");

    // The user's size, maximised in a way that keeps it (the window manager had not resized the
    // window yet): it stays as it stood.
    size.Had({ 1100, 700 }, { 1110, 760 }, 30 * kSecond, false);
    EXPECT_FALSE(size.Zoomed({ 1110, 760 }, 32 * kSecond));
    EXPECT_EQ(Text(size.Size()), "1100x700");
}
