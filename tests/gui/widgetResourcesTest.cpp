// The pictures embedded in the program.
#include <gtest/gtest.h>

#include <string>

#include "ui/resources.h"

namespace {

// The names are looked up at run time, so a missing or misspelt picture would not stop the build.
// This test finds it instead.
TEST(Resources, EveryNamedPictureIsEmbeddedAndDecodes) {
    const struct {
        const char* name;
        int width, height;  // height 0: any
    } pictures[] = {
        {"AppIcon", 256, 256},           {"SpeedRemote240px", 240, 240},   {"JoystickRemote240px", 240, 240},
        {"ConnectZolt400px", 400, 0},    {"ServiceModeZolt346px", 346, 0}, {"UnknownZolt292px", 292, 0},
        {"ProductGeneric_80px", 80, 80}, {"Product1201_80px", 80, 80},     {"Product1202_80px", 80, 80},
        {"Product1203_80px", 80, 80},    {"Product1204_80px", 80, 80},     {"Product2701_80px", 80, 80},
        {"Product2204_80px", 80, 80},    {"Product2208_80px", 80, 80},     {"Product2216_80px", 80, 80},
        {"ProductA204_80px", 80, 80},    {"ProductA208_80px", 80, 80},     {"ProductA216_80px", 80, 80},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const wxBitmap bitmap = LoadResourceBitmap(p.name);
        // ASSERT leaves the test at the first picture that fails, since an invalid bitmap has no
        // size to compare; the trace names the culprit.
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetWidth(), p.width);
        if (p.height) {
            EXPECT_EQ(bitmap.GetHeight(), p.height);
        }
    }
    EXPECT_TRUE(LoadResourceIcon("AppIcon").IsOk());
}

TEST(Resources, UnknownNameGivesAnInvalidPicture) {
    // Starting at 1 makes the later check for 0 prove that a failed lookup writes the size too,
    // besides returning null.
    std::size_t size = 1;
    EXPECT_EQ(ResourceData("NoSuchPicture", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(LoadResourceBitmap("NoSuchPicture").IsOk());
    EXPECT_FALSE(LoadResourceBitmap("").IsOk());
}

}  // namespace
