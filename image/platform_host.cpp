// The window seam for the native build (tests, fuzzing, benchmarks).
#include "image/platform_host.h"

#include <stdlib.h>
#include <string.h>

#include "app/app_state.h"
#include "image/display_image.h"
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
    displayImage.bitmap = memory;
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

unsigned PlatformSetTimer(unsigned id, unsigned periodMs)
{
    HostTimer* freeSlot = nullptr;
    for (HostTimer& timer : hostWindow.timers) {
        if (timer.id == id) {
            timer.periodMs = periodMs;
            timer.armCount++;
            return id;
        }
        if (timer.id == 0 && !freeSlot) freeSlot = &timer;
    }
    if (!freeSlot) return 0;
    freeSlot->id = id;
    freeSlot->periodMs = periodMs;
    freeSlot->armCount = 1;
    return id;
}

void PlatformKillTimer(unsigned id)
{
    for (HostTimer& timer : hostWindow.timers)
        if (timer.id == id) memset(&timer, 0, sizeof timer);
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
