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
