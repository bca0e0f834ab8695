// The check of settings read from outside.
#include "settings/settings.h"
#include "tests/native/test_support.h"

namespace {

// One 1600 x 1200 screen, and two side by side with the second left of
// and above the first.
const ScreenArea kOneScreen = {0, 0, 1600, 1200};
const ScreenArea kTwoScreens = {-1280, -200, 1600, 1200};

AppState DefaultState()
{
    AppState state = {};
    state.zoom = 1;
    state.aspectCorrection = 1;
    state.windowX = 9, state.windowY = 29, state.windowWidth = 326, state.windowHeight = 264;
    return state;
}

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
        AppState state = DefaultState();
        state.zoom = c.zoom;
        state.aspectCorrection = c.aspect;
        ClampSettings(&state, kOneScreen);
        EXPECT_EQ(state.zoom, c.wantZoom) << c.zoom;
        EXPECT_EQ(state.aspectCorrection, c.wantAspect) << c.aspect;
    }
}

TEST(ClampSettings, RunCountStaysCountable)
{
    struct Case {
        int32_t stored, want;
    };
    const Case cases[] = {
        {0, 0}, {1, 1}, {41, 41}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX - 1, INT32_MAX - 1}, {INT32_MAX, INT32_MAX - 1},
    };
    for (const Case& c : cases) {
        AppState state = DefaultState();
        state.runCount = c.stored;
        ClampSettings(&state, kOneScreen);
        EXPECT_EQ(state.runCount, c.want) << c.stored;
    }
}

TEST(ClampSettings, TheWindowKeepsASizeAndATitleBarOnScreen)
{
    struct Case {
        const char* what;
        ScreenArea screen;
        int32_t x, y, width, height;
        int32_t wantX, wantY, wantWidth, wantHeight;
    };
    const Case cases[] = {
        {"the default place", kOneScreen, 9, 29, 326, 264, 9, 29, 326, 264},
        {"partly off the left edge, title bar reachable", kOneScreen, -200, 10, 326, 264, -200, 10, 326, 264},
        {"wider than the screen", kOneScreen, -100, 0, 2000, 900, -100, 0, 2000, 900},
        {"on a screen left of and above the first", kTwoScreens, -1000, -150, 326, 264, -1000, -150, 326, 264},
        {"left of every screen", kOneScreen, -400, 100, 326, 264, 48 - 326, 100, 326, 264},
        {"right of every screen", kOneScreen, 1700, 100, 326, 264, 1600 - 48, 100, 326, 264},
        {"above every screen", kOneScreen, 100, -30, 326, 264, 100, 0, 326, 264},
        {"below every screen", kOneScreen, 100, 1190, 326, 264, 100, 1200 - 24, 326, 264},
        {"a minimised window's place", kOneScreen, -32000, -32000, 160, 24, 48 - 160, 0, 160, 24},
        {"a narrow window wholly off the left edge", kOneScreen, -50, 0, 20, 300, 0, 0, 20, 300},
        {"no size", kOneScreen, 9, 29, 0, -5, 9, 29, 326, 264},
        {"sizes too large to draw", kOneScreen, 9, 29, 40000, INT32_MAX, 9, 29, 326, 264},
        {"coordinates at the ends of the range", kOneScreen, INT32_MIN, INT32_MAX, 326, 264, 48 - 326, 1200 - 24, 326,
         264},
    };
    for (const Case& c : cases) {
        AppState state = DefaultState();
        state.windowX = c.x, state.windowY = c.y, state.windowWidth = c.width, state.windowHeight = c.height;
        ClampSettings(&state, c.screen);
        EXPECT_EQ(state.windowX, c.wantX) << c.what;
        EXPECT_EQ(state.windowY, c.wantY) << c.what;
        EXPECT_EQ(state.windowWidth, c.wantWidth) << c.what;
        EXPECT_EQ(state.windowHeight, c.wantHeight) << c.what;
    }
}
