// Copy to Clipboard: another clipboard reader gets the shown picture at its
// own size with its colours, the copy stays as it was when the picture's
// colours change, and failures are reported without leaving a bitmap.
#include <windows.h>
#include <commctrl.h>
#include <string.h>

#include <vector>

#include "app/app_state.h"
#include "image/display_image.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"

namespace {

// The colour a palette picture shows at (x, y).
COLORREF DisplayColour(int x, int y)
{
    const BITMAPINFOHEADER& h = displayImage.header;
    int stride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
    const uint8_t* row = displayImage.bits + stride * y;
    int index = h.biBitCount == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
    const RGBQUAD& q = displayImage.palette[index];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// What a reader of the clipboard's CF_BITMAP sees: its size and every pixel
// as 0x00RRGGBB, top row first.
struct Clipped {
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
};

bool ReadClipboardBitmap(Clipped* out)
{
    if (!OpenClipboard(nullptr)) return false;
    HBITMAP bitmap = (HBITMAP)GetClipboardData(CF_BITMAP);
    BITMAP info = {};
    bool ok = bitmap && GetObjectA(bitmap, sizeof info, &info) == sizeof info;
    if (ok) {
        out->width = info.bmWidth;
        out->height = info.bmHeight;
        out->pixels.assign((size_t)info.bmWidth * info.bmHeight, 0);
        BITMAPINFOHEADER want = {};
        want.biSize = sizeof want;
        want.biWidth = info.bmWidth;
        want.biHeight = -info.bmHeight;  // top row first
        want.biPlanes = 1;
        want.biBitCount = 32;
        want.biCompression = BI_RGB;
        HDC dc = GetDC(nullptr);
        ok = GetDIBits(dc, bitmap, 0, info.bmHeight, out->pixels.data(), (BITMAPINFO*)&want, DIB_RGB_COLORS) ==
             info.bmHeight;
        ReleaseDC(nullptr, dc);
    }
    CloseClipboard();
    return ok;
}

int PixelsDiffering(const Clipped& clipped)
{
    int wrong = 0;
    for (int y = 0; y < clipped.height; y++)
        for (int x = 0; x < clipped.width; x++) {
            COLORREF c = DisplayColour(x, y);
            DWORD want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            wrong += (clipped.pixels[(size_t)y * clipped.width + x] & 0xFFFFFF) != want;
        }
    return wrong;
}

void Copy()
{
    SendMessageA(appState.mainWindow, WM_COMMAND, IDM_COPY, 0);
    PumpMessages();
}

// Opens the clipboard, says so through event 0 and keeps it open until
// event 1.
DWORD WINAPI HoldClipboard(void* param)
{
    HANDLE* events = (HANDLE*)param;
    BOOL ok = OpenClipboard(nullptr);
    SetEvent(events[0]);
    WaitForSingleObject(events[1], 10000);
    if (ok) CloseClipboard();
    return ok;
}

void EmptyTheClipboard()
{
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

}  // namespace

TEST(Clipboard, AnotherReaderGetsThePictureAtItsOwnSize)
{
    struct Case {
        const char* name;
        Bytes (*picture)();
        int width, height;
    };
    const Case cases[] = {
        {"low.pi1", LowPicture, 320, 200},
        {"medium.pi2", MediumPicture, 640, 200},  // no aspect stretch, no zoom
        {"high.pi3", HighPicture, 640, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetView();
        ASSERT_EQ(OpenPicture(WriteTempFile(c.name, c.picture())), 1);
        SendMessageA(appState.mainWindow, WM_COMMAND, IDM_DOUBLE_SIZE, 0);
        EmptyTheClipboard();
        SendMessageA(appState.statusBar, SB_SETTEXTA, 0, (LPARAM) "Ready");
        Copy();
        EXPECT_EQ(StatusText(), "Ready") << "a copy that worked says nothing";
        Clipped clipped;
        ASSERT_TRUE(ReadClipboardBitmap(&clipped));
        EXPECT_EQ(clipped.width, c.width);
        EXPECT_EQ(clipped.height, c.height);
        EXPECT_EQ(PixelsDiffering(clipped), 0);
    }
    ResetView();
}

TEST(Clipboard, DibReaderGetsTheSamePicture)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("low.pi1", LowPicture())), 1);
    EmptyTheClipboard();
    Copy();
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL memory = GetClipboardData(CF_DIB);
    ASSERT_NE(memory, nullptr) << "CF_DIB is made from the CF_BITMAP";
    const BITMAPINFOHEADER* h = (const BITMAPINFOHEADER*)GlobalLock(memory);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biWidth, 320);
    EXPECT_EQ(h->biHeight < 0 ? -h->biHeight : h->biHeight, 200);
    int wrong = -1;
    if (h->biBitCount == 32 || h->biBitCount == 24) {
        const BYTE* bits = (const BYTE*)h + h->biSize + (h->biCompression == BI_BITFIELDS ? 12 : 0);
        int bytes = h->biBitCount / 8, stride = ((320 * h->biBitCount + 31) / 32) * 4;
        wrong = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                int row = h->biHeight > 0 ? 199 - y : y;
                const BYTE* p = bits + row * stride + x * bytes;
                wrong += RGB(p[2], p[1], p[0]) != DisplayColour(x, y);
            }
    }
    GlobalUnlock(memory);
    CloseClipboard();
    EXPECT_EQ(wrong, 0) << "bit count " << h->biBitCount;
}

TEST(Clipboard, CopyKeepsTheColoursOfItsMoment)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("low.pi1", LowPicture())), 1);
    Copy();
    RGBQUAD saved = displayImage.palette[0];
    COLORREF before = DisplayColour(0, 0);
    displayImage.palette[0] = {1, 2, 3, 0};  // as a colour cycle would
    Clipped clipped;
    ASSERT_TRUE(ReadClipboardBitmap(&clipped));
    displayImage.palette[0] = saved;
    EXPECT_EQ(clipped.pixels[0] & 0xFFFFFF, (DWORD)((GetRValue(before) << 16) | (GetGValue(before) << 8) | GetBValue(before)));
}

TEST(Clipboard, ABitmapThatCannotBeMadeIsReported)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("low.pi1", LowPicture())), 1);
    EmptyTheClipboard();
    WORD bitCount = displayImage.header.biBitCount;
    displayImage.header.biBitCount = 3;  // no such DIB
    Copy();
    displayImage.header.biBitCount = bitCount;
    EXPECT_EQ(StatusText(), "Could not copy data to Clipboard.");
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
}

// Another program holds the clipboard open: the copy cannot be handed over.
TEST(Clipboard, ABusyClipboardIsReportedAndKeepsItsData)
{
    ResetView();
    ASSERT_EQ(OpenPicture(WriteTempFile("high.pi3", HighPicture())), 1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
    memcpy(GlobalLock(text), "other", 6);
    GlobalUnlock(text);
    SetClipboardData(CF_TEXT, text);
    CloseClipboard();

    HANDLE opened = CreateEventA(nullptr, TRUE, FALSE, nullptr), release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE events[2] = {opened, release};
    HANDLE holder = CreateThread(nullptr, 0, HoldClipboard, events, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
    Copy();
    SetEvent(release);
    WaitForSingleObject(holder, 10000);
    DWORD held = 0;
    GetExitCodeThread(holder, &held);
    CloseHandle(holder);
    CloseHandle(opened);
    CloseHandle(release);
    ASSERT_TRUE(held) << "the other thread could not open the clipboard";

    EXPECT_EQ(StatusText(), "Could not copy data to Clipboard.");
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << "the other data stays";
}
