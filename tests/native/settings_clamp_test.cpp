// The check of settings read from outside.
#include "settings/settings.h"
#include "tests/native/test_support.h"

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
        AppState state = {};
        state.zoom = c.zoom;
        state.aspectCorrection = c.aspect;
        ClampSettings(&state);
        EXPECT_EQ(state.zoom, c.wantZoom) << c.zoom;
        EXPECT_EQ(state.aspectCorrection, c.wantAspect) << c.aspect;
    }
}
