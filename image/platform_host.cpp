// The window seam for the native build (tests, fuzzing, benchmarks).
#include "image/platform_host.h"

#include <stdlib.h>
#include <string.h>

#include "image/animation.h"
#include "image/core_state.h"
#include "image/display_image.h"
#include "image/file_reader.h"
#include "image/platform.h"

HostWindow hostWindow;

void ResetHostWindow()
{
    if (displayImage.bitmap) free(displayImage.bitmap);
    free(displayImage.fileBuffer.data);
    memset(&displayImage, 0, sizeof displayImage);
    memset(&hostWindow, 0, sizeof hostWindow);
    hostWindow.frameWidth = 6;
    hostWindow.frameHeight = 46;
    hostWindow.statusHeight = 20;
    hostWindow.outerWidth = 326;
    hostWindow.outerHeight = 264;
    memset(hostWindow.menuEnabled, -1, sizeof hostWindow.menuEnabled);
    memset(hostWindow.menuChecked, -1, sizeof hostWindow.menuChecked);
}

void StartWindowlessCore()
{
    // The picture is released first, so that its animation frees what it
    // keeps; then the window is made afresh.
    ResetWindowlessCore();
    ResetHostWindow();
}

void ResetWindowlessCore()
{
    UnloadImage();
    // UnloadImage leaves the kind for the next decoder; nothing runs now.
    displayImage.animationKind = ANIMATION_NONE;
    ReleaseFileBuffer();
    displayImage.isMediumRes = 0;
    // A decoder sets the entries its picture uses; the others start at 0
    // for every picture, so that what is written of them never depends on
    // the picture before.
    memset(displayImage.palette, 0, sizeof displayImage.palette);
    ResetHostClock();
    SetDefaultCoreState();
    SetColourScale(COLOURS_WINDOW);
    SetWholeFileSource(nullptr);
}

int PlatformCreateDibSection()
{
    displayImage.bitmap = nullptr;
    displayImage.bits = nullptr;
    if (hostWindow.failNextDib) {
        hostWindow.failNextDib = 0;
        return 0;
    }
    size_t size = DisplayImageSize();
    if (size == 0) return 0;
    // Filled with a marker so that a test sees pixels a decoder left unset.
    uint8_t* memory = (uint8_t*)malloc(size);
    if (!memory) return 0;
    memset(memory, 0xA5, size);
    displayImage.bitmap = (HBITMAP)memory;
    displayImage.bits = memory;
    hostWindow.dibCount++;
    return 1;
}

void PlatformDeleteDibSection()
{
    free(displayImage.bitmap);
    hostWindow.dibCount--;
}

int PlatformLiveDibSections()
{
    return hostWindow.dibCount;
}

void PlatformGetWindowFrame(WindowFrame* frame)
{
    frame->outerWidth = hostWindow.outerWidth;
    frame->outerHeight = hostWindow.outerHeight;
    frame->clientWidth = hostWindow.outerWidth - hostWindow.frameWidth;
    frame->clientHeight = hostWindow.outerHeight - hostWindow.frameHeight;
    frame->statusHeight = hostWindow.statusHeight;
}

void PlatformSetWindowSize(int outerWidth, int outerHeight)
{
    hostWindow.outerWidth = outerWidth;
    hostWindow.outerHeight = outerHeight;
}

void PlatformRedrawNow()
{
    hostWindow.redrawCount++;
}

static unsigned EffectivePeriod(unsigned periodMs)
{
    return periodMs < (unsigned)HOST_TIMER_MINIMUM_MS ? (unsigned)HOST_TIMER_MINIMUM_MS : periodMs;
}

// Setting a running timer's id again restarts its period from now.
static void ArmHostTimer(HostTimer* timer, unsigned id, unsigned periodMs)
{
    timer->id = id;
    timer->periodMs = periodMs;
    timer->armCount++;
    timer->dueMs = hostWindow.nowMs + EffectivePeriod(periodMs);
    timer->armOrder = ++hostWindow.armSequence;
}

unsigned PlatformSetTimer(unsigned id, unsigned periodMs)
{
    if (id == 0) return 0;
    HostTimer* freeSlot = nullptr;
    for (HostTimer& timer : hostWindow.timers) {
        if (timer.id == id) {
            ArmHostTimer(&timer, id, periodMs);
            return id;
        }
        if (timer.id == 0 && !freeSlot) freeSlot = &timer;
    }
    if (!freeSlot) return 0;
    freeSlot->armCount = 0;
    ArmHostTimer(freeSlot, id, periodMs);
    return id;
}

void PlatformKillTimer(unsigned id)
{
    for (HostTimer& timer : hostWindow.timers)
        if (timer.id == id) memset(&timer, 0, sizeof timer);
}

// The running timer that fires next, or null.
static HostTimer* EarliestHostTimer()
{
    HostTimer* first = nullptr;
    for (HostTimer& timer : hostWindow.timers) {
        if (timer.id == 0) continue;
        if (!first || timer.dueMs < first->dueMs || (timer.dueMs == first->dueMs && timer.armOrder < first->armOrder))
            first = &timer;
    }
    return first;
}

void ResetHostClock()
{
    memset(hostWindow.timers, 0, sizeof hostWindow.timers);
    hostWindow.nowMs = 0;
    hostWindow.armSequence = 0;
}

int NextHostTimerDue(uint64_t* dueMs)
{
    const HostTimer* first = EarliestHostTimer();
    if (!first) return 0;
    *dueMs = first->dueMs;
    return 1;
}

int FireDueHostTimers()
{
    HostTimer* first = EarliestHostTimer();
    if (!first) return 0;
    hostWindow.nowMs = first->dueMs;
    int fired = 0;
    // Every period is at least HOST_TIMER_MINIMUM_MS, so a timer fired here
    // is due again only later and the loop ends. The bound is a second guard.
    for (int n = 0; n < 4 * HOST_MAX_TIMERS; n++) {
        HostTimer* timer = EarliestHostTimer();
        if (!timer || timer->dueMs > hostWindow.nowMs) break;
        unsigned id = timer->id;
        timer->dueMs = hostWindow.nowMs + EffectivePeriod(timer->periodMs);
        RouteAnimationTimer(id);
        fired++;
    }
    return fired;
}

const HostTimer* FindHostTimer(unsigned id)
{
    for (const HostTimer& timer : hostWindow.timers)
        if (timer.id == id && id != 0) return &timer;
    return nullptr;
}

void PlatformEnableMenuItem(int commandId, int enabled)
{
    if (commandId >= 0 && commandId < HOST_MENU_IDS) hostWindow.menuEnabled[commandId] = enabled ? 1 : 0;
}

void PlatformCheckMenuItem(int commandId, int checked)
{
    if (commandId >= 0 && commandId < HOST_MENU_IDS) hostWindow.menuChecked[commandId] = checked ? 1 : 0;
}

void SetStatusText(const char* text)
{
    strncpy(hostWindow.statusText, text ? text : "", sizeof hostWindow.statusText - 1);
    hostWindow.statusText[sizeof hostWindow.statusText - 1] = 0;
    hostWindow.statusTextCount++;
}
