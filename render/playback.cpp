// Finding one loop of an animation by the digests of its states.
//
// After each firing the display image's state (pixels, palette, animation
// fields, running timers with the time left to each) is digested. A loop of
// P states is taken once state P equals state 0 and the P states after it
// have matched states 0..P-1 one for one, so that a look-alike state cannot
// end a loop early. A state that stays as it is over two more ticks has
// settled: the animation plays once and ends there.
#include "render/playback.h"

#include <vector>

#include "render/picture.h"
#include "image/display_image.h"
#include "image/platform_host.h"

// The period a timer runs at: a shorter one asked for is raised to the
// window timer's shortest interval.
static unsigned RunningPeriod(const HostTimer& timer)
{
    return timer.periodMs < (unsigned)HOST_TIMER_MINIMUM_MS ? (unsigned)HOST_TIMER_MINIMUM_MS : timer.periodMs;
}

static unsigned AnimationPeriod()
{
    const HostTimer* timer = FindHostTimer(displayImage.animationTimer);
    if (timer) return RunningPeriod(*timer);
    for (const HostTimer& t : hostWindow.timers)
        if (t.id != 0) return RunningPeriod(t);
    return 0;
}

// The smallest period p > after whose repetition states[p..] agrees with.
static size_t NextCandidate(const std::vector<uint64_t>& states, size_t after)
{
    for (size_t p = after + 1; p < states.size(); p++) {
        size_t i = p;
        while (i < states.size() && states[i] == states[i - p]) i++;
        if (i == states.size()) return p;
    }
    return 0;
}

void FindPlaybackLoop(const PlaybackLimits& limits, PlaybackLoop* loop)
{
    uint64_t maxMs = limits.maxMs ? limits.maxMs : (uint64_t)PLAYBACK_DEFAULT_MS;
    size_t maxFrames = limits.maxFrames > 0 ? (size_t)limits.maxFrames : (size_t)PLAYBACK_DEFAULT_FRAMES;
    loop->periodMs = AnimationPeriod();
    loop->frames = 1;
    loop->lengthMs = 0;
    uint64_t due;
    if (!NextHostTimerDue(&due)) {
        loop->end = PLAYBACK_STILL;
        return;
    }

    std::vector<uint64_t> states;   // digest of each state
    std::vector<uint64_t> times;    // when each state began
    states.push_back(DigestDisplayState());
    times.push_back(0);
    size_t candidate = 0;  // a period the states so far agree with, 0: none
    // Searching twice the bounds finds and confirms any loop within them.
    while (states.size() <= 2 * maxFrames) {
        if (!NextHostTimerDue(&due)) {
            loop->end = PLAYBACK_STOPPED;
            loop->frames = (int)states.size();
            loop->lengthMs = times.back();
            return;
        }
        if (due > 2 * maxMs) break;
        FireDueHostTimers();
        states.push_back(DigestDisplayState());
        times.push_back(hostWindow.nowMs);
        size_t last = states.size() - 1;
        // A state that the next two ticks leave as it is, and that is not
        // the first, has settled: the window shows it from then on and
        // never returns to the start, so the animation plays once.
        if (last >= 3 && states[last] == states[last - 1] && states[last - 1] == states[last - 2] &&
            states[last - 2] != states[0] && times[last - 2] <= maxMs && last - 2 < maxFrames) {
            loop->end = PLAYBACK_STOPPED;
            loop->frames = (int)(last - 1);
            loop->lengthMs = times[last - 2];
            return;
        }
        if (candidate && states[last] != states[last - candidate]) candidate = NextCandidate(states, candidate);
        else if (!candidate && states[last] == states[0]) candidate = last;
        if (candidate && states.size() == 2 * candidate + 1) break;
    }
    // A loop seen whole within the bounds; else the states up to the bounds.
    if (candidate && candidate <= maxFrames && times[candidate] <= maxMs && states.size() > candidate) {
        loop->end = PLAYBACK_LOOPS;
        loop->frames = (int)candidate;
        loop->lengthMs = times[candidate];
        return;
    }
    loop->end = PLAYBACK_CUT;
    size_t frames = 0;
    while (frames < times.size() && frames < maxFrames && times[frames] < maxMs) frames++;
    loop->frames = (int)(frames ? frames : 1);
    loop->lengthMs = maxMs;
    // Frames bound the cut: the last one shows for one period.
    if (frames == maxFrames && frames < times.size()) loop->lengthMs = times[frames] < maxMs ? times[frames] : maxMs;
}

int PlayPlaybackLoop(const PlaybackLoop& loop, int (*show)(uint64_t timeMs, void* context), void* context)
{
    if (!show(0, context)) return 0;
    for (int i = 1; i < loop.frames; i++) {
        if (!FireDueHostTimers()) return 0;
        if (!show(hostWindow.nowMs, context)) return 0;
    }
    return 1;
}
