// The host window's virtual clock: periodic timers fire earliest first,
// re-arming restarts a period, short periods are raised to the window
// timer's minimum, and the converter's loop search ends on the first
// state's return.
#include "convert/convert_file.h"
#include "render/playback.h"
#include "formats/colour_cycle.h"
#include "image/platform.h"
#include "image/platform_host.h"
#include "res/resource.h"
#include "tests/convert/convert_support.h"

class VirtualClock : public CoreTest {};

// Ids that no ticker owns: the routing ignores them, the clock does not.
enum { TIMER_A = 100, TIMER_B = 101 };

TEST_F(VirtualClock, TimersFireInTheOrderOfTheirDueTimes)
{
    PlatformSetTimer(TIMER_A, 30);
    PlatformSetTimer(TIMER_B, 50);
    struct Step {
        uint64_t now;
        int fired;
    } steps[] = {{30, 1}, {50, 1}, {60, 1}, {90, 1}, {100, 1}, {120, 1}, {150, 2}, {180, 1}};
    for (const Step& s : steps) {
        EXPECT_EQ(FireDueHostTimers(), s.fired) << s.now;
        EXPECT_EQ(hostWindow.nowMs, s.now);
    }
}

TEST_F(VirtualClock, ReArmingRestartsAndKillingStopsAndShortPeriodsAreRaised)
{
    PlatformSetTimer(TIMER_A, 0);
    uint64_t due = 0;
    ASSERT_EQ(NextHostTimerDue(&due), 1);
    EXPECT_EQ(due, (uint64_t)HOST_TIMER_MINIMUM_MS);
    PlatformSetTimer(TIMER_B, 100);
    FireDueHostTimers();                 // A at 10
    PlatformSetTimer(TIMER_B, 100);      // restarts at 10: due at 110
    PlatformKillTimer(TIMER_A);
    ASSERT_EQ(NextHostTimerDue(&due), 1);
    EXPECT_EQ(due, 110u);
    PlatformKillTimer(TIMER_B);
    EXPECT_EQ(NextHostTimerDue(&due), 0);
    EXPECT_EQ(FireDueHostTimers(), 0);
    EXPECT_EQ(hostWindow.nowMs, 10u);
}

TEST_F(VirtualClock, TheNeoChromeTickerRunsOnItAndItsLoopIsFound)
{
    ASSERT_EQ(LoadBytes("c.neo", MakeCyclingNeo(2, 6, 3)), 1);  // five entries, 60 ms
    RGBQUAD first[16];
    memcpy(first, displayImage.palette, sizeof first);
    for (int tick = 1; tick <= 5; tick++) {
        ASSERT_EQ(FireDueHostTimers(), 1);
        EXPECT_EQ(hostWindow.nowMs, 60u * tick);
        EXPECT_EQ(memcmp(first, displayImage.palette, sizeof first) == 0, tick == 5) << tick;
    }
    ASSERT_EQ(LoadBytes("c.neo", MakeCyclingNeo(2, 6, 3)), 1);
    ResetHostClock();
    PlatformSetTimer(IDT_NEO_CYCLE, 60);
    PlaybackLoop loop;
    FindPlaybackLoop(PlaybackLimits{0, 0}, &loop);
    EXPECT_EQ(loop.end, PLAYBACK_LOOPS);
    EXPECT_EQ(loop.frames, 5);
    EXPECT_EQ(loop.lengthMs, 300u);
    EXPECT_EQ(loop.periodMs, 60u);
}

// Limits given backwards copy one entry once: after the first tick nothing
// changes, the states never return to the first, and the animation has
// settled. It plays once, ending on the settled state, whatever the bounds.
TEST_F(VirtualClock, ACycleThatSettlesPlaysOnceAndEndsOnTheSettledState)
{
    for (uint64_t bound : {2000u, 0u}) {
        ResetWindowlessCore();  // the clock starts at 0 with the load
        ASSERT_EQ(LoadBytes("c.neo", MakeCyclingNeo(5, 2, 5)), 1);
        PlaybackLoop loop;
        FindPlaybackLoop(PlaybackLimits{0, bound}, &loop);
        EXPECT_EQ(loop.end, PLAYBACK_STOPPED) << bound;
        EXPECT_EQ(loop.frames, 2) << bound;
        EXPECT_EQ(loop.lengthMs, 100u) << bound;
    }
}
