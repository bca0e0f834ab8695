// The check of settings read from outside: view options, run count and the
// window placement against the screens.
#include <stdint.h>

#include "settings/settings.h"
#include "tests/native/test_support.h"

namespace {

AppState PlacedAt(int32_t x, int32_t y, int32_t width, int32_t height)
{
    AppState state = {};
    state.zoom = 1;
    state.aspectCorrection = 1;
    state.windowX = x;
    state.windowY = y;
    state.windowWidth = width;
    state.windowHeight = height;
    return state;
}

// A primary screen of 1600 x 1200 and a second one of 1024 x 768 to its
// left, its top 100 pixels higher.
const ScreenRect kScreens[] = {{0, 0, 1600, 1200}, {-1024, -100, 0, 668}};

}  // namespace

TEST(ClampSettings, ZoomIsOneOrTwoAndAspectZeroOrOne)
{
    struct Case {
        int32_t zoom, aspect, wantZoom, wantAspect;
    };
    const Case cases[] = {
        {1, 1, 1, 1}, {2, 0, 2, 0}, {0, 1, 1, 1}, {3, 1, 1, 1}, {-2, 5, 1, 1}, {2, -1, 2, 1},
        {(int32_t)0x80000000, 0, 1, 0},
    };
    for (const Case& c : cases) {
        AppState state = PlacedAt(9, 29, 326, 264);
        state.zoom = c.zoom;
        state.aspectCorrection = c.aspect;
        ClampSettingsToScreens(&state, kScreens, 2);
        EXPECT_EQ(state.zoom, c.wantZoom) << c.zoom;
        EXPECT_EQ(state.aspectCorrection, c.wantAspect) << c.aspect;
    }
}

TEST(ClampSettings, RunCountCanBeIncrementedAndNegativeCountsAsNoRun)
{
    struct Case {
        int32_t stored, want;
    };
    const Case cases[] = {
        {0, 0}, {1, 1}, {41, 41}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX - 1, INT32_MAX - 1}, {INT32_MAX, INT32_MAX - 1},
    };
    for (const Case& c : cases) {
        AppState state = PlacedAt(9, 29, 326, 264);
        state.runCount = c.stored;
        ClampSettingsToScreens(&state, kScreens, 2);
        EXPECT_EQ(state.runCount, c.want) << c.stored;
    }
}

TEST(ClampSettings, WindowOnAnyScreenStaysAndOneOffEveryScreenComesOntoThePrimary)
{
    struct Case {
        const char* what;
        int32_t x, y, width, height;
        int32_t wantX, wantY, wantWidth, wantHeight;
    };
    const Case cases[] = {
        {"the default place", 9, 29, 326, 264, 9, 29, 326, 264},
        {"on the left screen, negative x", -900, 200, 326, 264, -900, 200, 326, 264},
        {"above the primary on the left screen", -500, -90, 326, 264, -500, -90, 326, 264},
        {"partly off the primary's right edge", 1500, 100, 326, 264, 1500, 100, 326, 264},
        {"one pixel on the primary's corner", 1599, 1199, 326, 264, 1599, 1199, 326, 264},
        {"just right of the primary", 1600, 100, 326, 264, 1274, 100, 326, 264},
        {"just below the primary", 100, 1200, 326, 264, 100, 936, 326, 264},
        {"above both screens", 100, -400, 326, 264, 100, 0, 326, 264},
        {"left of the left screen", -2000, 300, 326, 264, 0, 300, 326, 264},
        {"below the left screen", -500, 668, 326, 264, 0, 668, 326, 264},
        {"far away", 40000000, -40000000, 326, 264, 1274, 0, 326, 264},
        {"the extremes", INT32_MIN, INT32_MIN, 326, 264, 0, 0, 326, 264},
        {"past the edge where x + width wraps", INT32_MAX - 10, 10, 326, 264, 1274, 10, 326, 264},
        {"larger than the primary and off it", 5000, 5000, 3000, 2000, 0, 0, 3000, 2000},
        {"no width", 100, 100, 0, 264, 100, 100, 326, 264},
        {"negative height", 100, 100, 326, -5, 100, 100, 326, 264},
        {"no size and off every screen", 9000, 100, -326, 0, 1274, 100, 326, 264},
        {"sizes too large to draw", 9, 29, 40000, INT32_MAX, 9, 29, 326, 264},
        {"the largest size that can be drawn", 0, 0, 32767, 32767, 0, 0, 32767, 32767},
    };
    for (const Case& c : cases) {
        AppState state = PlacedAt(c.x, c.y, c.width, c.height);
        ClampSettingsToScreens(&state, kScreens, 2);
        EXPECT_EQ(state.windowX, c.wantX) << c.what;
        EXPECT_EQ(state.windowY, c.wantY) << c.what;
        EXPECT_EQ(state.windowWidth, c.wantWidth) << c.what;
        EXPECT_EQ(state.windowHeight, c.wantHeight) << c.what;
    }
}

TEST(ClampSettings, PrimaryScreenNeedNotStartAtTheOrigin)
{
    // The primary screen is always at (0, 0) on Windows, but the check
    // takes what it is given: a window off every screen lands on screens[0].
    const ScreenRect screens[] = {{2000, 500, 3000, 1300}};
    AppState state = PlacedAt(9, 29, 326, 264);
    ClampSettingsToScreens(&state, screens, 1);
    EXPECT_EQ(state.windowX, 2000);
    EXPECT_EQ(state.windowY, 500);
}

TEST(ClampSettings, WithoutKnownScreensThePlacementStays)
{
    AppState state = PlacedAt(-5000, 7000, 326, 264);
    ClampSettingsToScreens(&state, nullptr, 0);
    EXPECT_EQ(state.windowX, -5000);
    EXPECT_EQ(state.windowY, 7000);
}
