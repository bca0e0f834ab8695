// probe.exe: looks at a running Pixmoor from another process, the way an
// accessibility tool would, for the end-to-end tests.
//   probe wait SECONDS   waits until the main window and its status bar exist
//   probe state          prints the window's geometry and status text
//   probe close          asks the window to close (WM_CLOSE)
//   probe find TITLE SECONDS
//                        waits until a visible top-level window of that exact
//                        title exists; prints its outer rectangle
//   probe control TITLE ID
//                        the control ID of the visible window TITLE: the
//                        screen point at its middle and its check state
//   probe minimize       minimises the window as its minimise button does
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND FindPixmoor()
{
    return FindWindowA("KelmoraWndClass", nullptr);
}

static HWND FindStatusBar(HWND window)
{
    return window ? GetDlgItem(window, 3000) : nullptr;
}

static int Wait(int seconds)
{
    for (int i = 0; i < seconds * 10; i++) {
        HWND window = FindPixmoor();
        if (window && FindStatusBar(window) && IsWindowVisible(window)) return 0;
        Sleep(100);
    }
    fprintf(stderr, "probe: no Pixmoor window after %d s\n", seconds);
    return 1;
}

static int State()
{
    HWND window = FindPixmoor();
    if (!window) {
        fprintf(stderr, "probe: no Pixmoor window\n");
        return 1;
    }
    RECT outer, client, status = {0, 0, 0, 0};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    HWND bar = FindStatusBar(window);
    char text[512] = "";
    if (bar) {
        GetWindowRect(bar, &status);
        SendMessageA(bar, WM_GETTEXT, sizeof text, (LPARAM)text);
    }
    char title[256] = "";
    GetWindowTextA(window, title, sizeof title);
    printf("title=%s\n", title);
    printf("outer=%ld %ld %ld %ld\n", outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top);
    printf("client=%ld %ld\n", client.right, client.bottom);
    printf("origin=%ld %ld\n", origin.x, origin.y);
    printf("status_height=%ld\n", status.bottom - status.top);
    printf("status=%s\n", text);
    LONG style = GetWindowLongA(window, GWL_STYLE);
    printf("style=%08lx\n", (unsigned long)style);
    printf("iconic=%d\n", IsIconic(window) ? 1 : 0);
    fflush(stdout);
    return 0;
}

static int Find(const char* title, int seconds)
{
    for (int i = 0; i < seconds * 10; i++) {
        HWND window = FindWindowA(nullptr, title);
        if (window && IsWindowVisible(window)) {
            RECT r;
            GetWindowRect(window, &r);
            printf("outer=%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
            fflush(stdout);
            return 0;
        }
        Sleep(100);
    }
    fprintf(stderr, "probe: no window \"%s\" after %d s\n", title, seconds);
    return 1;
}

static int Control(const char* title, int id)
{
    HWND window = FindWindowA(nullptr, title);
    HWND control = window && IsWindowVisible(window) ? GetDlgItem(window, id) : nullptr;
    if (!control) {
        fprintf(stderr, "probe: no control %d in \"%s\"\n", id, title);
        return 1;
    }
    RECT r;
    GetWindowRect(control, &r);
    printf("center=%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    printf("checked=%d\n", SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    fflush(stdout);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "control") == 0) return Control(argv[2], atoi(argv[3]));
    if (argc >= 2 && strcmp(argv[1], "minimize") == 0) {
        HWND window = FindPixmoor();
        if (!window) return 1;
        PostMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return 0;
    }
    if (argc >= 3 && strcmp(argv[1], "find") == 0) return Find(argv[2], argc >= 4 ? atoi(argv[3]) : 10);
    if (argc >= 2 && strcmp(argv[1], "wait") == 0) return Wait(argc >= 3 ? atoi(argv[2]) : 20);
    if (argc >= 2 && strcmp(argv[1], "state") == 0) return State();
    if (argc >= 2 && strcmp(argv[1], "close") == 0) {
        HWND window = FindPixmoor();
        if (!window) return 1;
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    fprintf(stderr, "usage: probe wait SECONDS | state | close | find TITLE SECONDS | control TITLE ID | minimize\n");
    return 2;
}
