// The directory functions on the real main window, in real temporary
// directories: browsing with Home, Page Up and Page Down, the speed test,
// the batch conversion and the slideshow. The directory is chosen in the
// real "Choose A Directory" dialog, answered from a thread timer as a person
// would (a file of the wanted folder typed into its name field). Wine lists
// a directory with "." and ".." first and the rest by name; each test
// checks the listing it relies on before it starts.
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>
#include <string.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "image/display_image.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"
#include "render/bmp_writer.h"
#include "tools/process_directory.h"
#include "tools/slideshow.h"

namespace {

enum { SCAN_ESC = 1, SCAN_HOME = 71, SCAN_PAGE_UP = 73, SCAN_PAGE_DOWN = 81 };

// A low-resolution picture that says which one it is: its colour 15 is
// the ST colour word of marker (red 0-7, green 0-7).
int MarkedPixel(int x, int y) { return (x / 20 + y / 25) % 16; }
Bytes MarkedPicture(int marker)
{
    uint16_t palette[16] = {0x000, 0x700, 0x070, 0x007, 0x770, 0x077, 0x707, 0x777,
                            0x111, 0x300, 0x030, 0x003, 0x531, 0x246, 0x642, 0x000};
    palette[15] = (uint16_t)(((marker & 7) << 8) | (((marker >> 3) & 7) << 4));
    return MakeDegasFile(0, palette, MarkedPixel);
}
// The marker of the picture on screen.
int ShownMarker()
{
    const RGBQUAD& c = displayImage.palette[15];
    return c.rgbRed / 36 + 8 * (c.rgbGreen / 36);
}

const Bytes kText = {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\r', '\n'};

// A NeoChrome picture cycling its colours 1-7 every 20 ms.
Bytes CyclingNeoFile()
{
    Bytes out(128, 0);
    for (int i = 0; i < 16; i++) out[5 + 2 * i] = (uint8_t)(i * 0x11);
    out[48] = 0x80, out[49] = 0x17, out[50] = 0x80, out[51] = 0x01;
    Bytes screen = MakeStScreen(4, MarkedPixel);
    out.insert(out.end(), screen.begin(), screen.end());
    return out;
}

// An entry of a test directory: a file with its bytes, or a subdirectory.
struct Entry {
    std::string name;
    Bytes bytes;
    int directory;
};
Entry File(const std::string& name, const Bytes& bytes) { return {name, bytes, 0}; }
Entry Subfolder(const std::string& name) { return {name, {}, 1}; }

// Makes TempFolder()\name holding the entries; returns its full path.
std::string MakeDirectory(const std::string& name, const std::vector<Entry>& entries)
{
    std::string folder = TempFolder() + "\\" + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const Entry& e : entries) {
        std::string path = folder + "\\" + e.name;
        if (e.directory)
            EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
        else
            EXPECT_TRUE(WriteFileBytes(path, e.bytes)) << path;
    }
    return folder;
}

// The folder's entries as the directory search lists them; directories end in "\".
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(std::string(entry.cFileName) + (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? "\\" : ""));
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return names;
}

std::string CurrentDirectory()
{
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
}

void SetStatus(const char* text) { SendMessageA(appState.statusBar, SB_SETTEXTA, 0, (LPARAM)text); }

void PressKey(int scan)
{
    SendMessageA(appState.mainWindow, WM_KEYDOWN, 0, 1 | (scan << 16));
    PumpMessages();
}

void Command(int id)
{
    SendMessageA(appState.mainWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    PumpMessages();
}

void Tick()
{
    PostMessageA(appState.mainWindow, WM_TIMER, IDT_SLIDESHOW, 0);
    PumpMessages();
}

// Answers every common file dialog of this thread while a command runs: a
// dialog titled "Choose A Directory" gets the text typed into its name
// field and OK (or Cancel when the text is empty); any other is cancelled.
// onShown runs when a dialog first shows, to look at the state then. A
// dialog still up 3 s after its answer is cancelled and counts as stuck.
// The typed text names a file: a folder's path would only move the dialog
// into that folder.
struct ChooserAnswer {
    std::string typed;
    std::function<void()> onShown = nullptr;
    std::vector<std::string> titles = {};
    int waited = 0;
    int stuck = 0;
    HWND answered = nullptr;
};
ChooserAnswer* chooserAnswer;

BOOL CALLBACK FindFileDialog(HWND window, LPARAM found)
{
    char className[32] = "";
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, "#32770") != 0 || !IsWindowVisible(window)) return TRUE;
    *(HWND*)found = window;
    return FALSE;
}

void CALLBACK AnswerChooser(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = nullptr;
    if (chooserAnswer) EnumThreadWindows(GetCurrentThreadId(), FindFileDialog, (LPARAM)&dialog);
    if (!dialog) return;
    if (dialog == chooserAnswer->answered) {
        if (++chooserAnswer->waited > 60) {
            chooserAnswer->stuck = 1;
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        return;
    }
    char title[128] = "";
    GetWindowTextA(dialog, title, sizeof title);
    chooserAnswer->titles.push_back(title);
    if (chooserAnswer->onShown) chooserAnswer->onShown();
    if (strcmp(title, "Choose A Directory") == 0 && !chooserAnswer->typed.empty()) {
        SendMessageA(dialog, CDM_SETCONTROLTEXT, edt1, (LPARAM)chooserAnswer->typed.c_str());
        SetDlgItemTextA(dialog, cmb13, chooserAnswer->typed.c_str());
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    } else {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    chooserAnswer->answered = dialog;
    chooserAnswer->waited = 0;
}

// Runs a command that shows the chooser, which picks the file typed (a full
// path; empty: Cancel). Returns the titles of the dialogs that came up.
std::vector<std::string> CommandChoosing(int id, const std::string& typed, std::function<void()> onShown = nullptr)
{
    ChooserAnswer reply;
    reply.typed = typed;
    reply.onShown = onShown;
    chooserAnswer = &reply;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerChooser);
    Command(id);
    KillTimer(nullptr, timer);
    chooserAnswer = nullptr;
    EXPECT_FALSE(reply.stuck) << "the dialog did not take " << typed;
    return reply.titles;
}

// Back to no slideshow, whatever a failed test left running.
void EndSlideshow()
{
    RunSlideshow(SLIDESHOW_STOP);
}

const std::regex kSpeedText("Displayed ([0-9]+) files in [0-9]+\\.[0-9][0-9] seconds");

int SpeedTestCount(const std::string& text)
{
    std::smatch m;
    return std::regex_match(text, m, kSpeedText) ? std::stoi(m[1]) : -1;
}

// The .bmp the export command writes for a picture file, to compare a
// converted file with.
Bytes ExportOf(const std::string& picture)
{
    if (!OpenPicture(picture)) return {};
    std::string bmp = TempFolder() + "\\export.bmp";
    WriteBmpFile(bmp.c_str());
    Bytes bytes = ReadFileBytes(bmp);
    DeleteFileA(bmp.c_str());
    return bytes;
}

// The browsing folder: pictures 1 to 4 with a text file and a
// subdirectory between them.
const std::vector<Entry> kBrowseEntries = {
    File("a.pi1", MarkedPicture(1)), File("b.txt", kText), File("c.pi1", MarkedPicture(2)),
    Subfolder("d"), File("e.pi1", MarkedPicture(3)), File("g.pi1", MarkedPicture(4)),
};
const std::vector<std::string> kBrowseListing = {".\\", "..\\", "a.pi1", "b.txt", "c.pi1", "d\\", "e.pi1", "g.pi1"};

}  // namespace

TEST(BrowseDirectory, StepsThroughTheListingWithoutWrapping)
{
    EndSlideshow();
    ResetView();
    std::string folder = MakeDirectory("browse", kBrowseEntries);
    ASSERT_EQ(Listing(folder), kBrowseListing);
    // The picture is opened by its full path while another directory is
    // current: its own directory becomes current at the first key.
    SetCurrentDirectoryA(TempFolder().c_str());
    std::string first = folder + "\\a.pi1";
    ASSERT_EQ(OpenPicture(first), 1);

    struct Step {
        int scan;
        const char* path;  // currentPath after the key; null: the full path of a.pi1
        int shown;         // the marker on screen
    };
    const Step steps[] = {
        {SCAN_PAGE_UP, nullptr, 1},     // the first file has no previous one
        {SCAN_PAGE_DOWN, "b.txt", 1},   // the text file fails: the picture stays, the position moves
        {SCAN_PAGE_DOWN, "c.pi1", 2},
        {SCAN_PAGE_DOWN, "e.pi1", 3},   // across the subdirectory
        {SCAN_PAGE_DOWN, "g.pi1", 4},
        {SCAN_PAGE_DOWN, "g.pi1", 4},   // the last file has no next one
        {SCAN_PAGE_UP, "e.pi1", 3},
        {SCAN_PAGE_UP, "c.pi1", 2},     // back across the subdirectory
        {SCAN_PAGE_UP, "b.txt", 2},
        {SCAN_PAGE_UP, "a.pi1", 1},
        {SCAN_PAGE_UP, "a.pi1", 1},
        {SCAN_PAGE_DOWN, "b.txt", 1},
        {SCAN_PAGE_DOWN, "c.pi1", 2},
        {SCAN_HOME, "a.pi1", 1},        // past "." and ".."
    };
    for (const Step& s : steps) {
        PressKey(s.scan);
        EXPECT_STREQ(appState.currentPath, s.path ? s.path : first.c_str()) << "after scan code " << s.scan;
        EXPECT_EQ(ShownMarker(), s.shown) << "after scan code " << s.scan << " to " << (s.path ? s.path : "");
        EXPECT_EQ(CurrentDirectory(), folder);
    }
}

TEST(BrowseDirectory, TheCurrentNameMustBeAListedFile)
{
    EndSlideshow();
    ResetView();
    std::string folder = MakeDirectory("browse", kBrowseEntries);
    ASSERT_EQ(Listing(folder), kBrowseListing);
    struct Case {
        std::string opened;  // handed to the loader before the keys
        int scan;
        const char* path;    // currentPath afterwards; null: unchanged
        int shown;
    };
    const Case cases[] = {
        // The listing's case differs: no current file; Home still works.
        {folder + "\\C.PI1", SCAN_PAGE_DOWN, nullptr, 2},
        {folder + "\\C.PI1", SCAN_PAGE_UP, nullptr, 2},
        {folder + "\\C.PI1", SCAN_HOME, "a.pi1", 1},
        // The current name is a subdirectory's (the loader refused it, the
        // picture of c.pi1 stays): no current file either.
        {folder + "\\d", SCAN_PAGE_DOWN, nullptr, 2},
        {folder + "\\d", SCAN_PAGE_UP, nullptr, 2},
        {folder + "\\d", SCAN_HOME, "a.pi1", 1},
        // A name no longer listed.
        {folder + "\\gone.pi1", SCAN_PAGE_DOWN, nullptr, 2},
        // A directory that no longer exists is not searched: the current
        // directory stays where it was.
        {TempFolder() + "\\gone\\c.pi1", SCAN_PAGE_DOWN, nullptr, 2},
        {TempFolder() + "\\gone\\c.pi1", SCAN_HOME, nullptr, 2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(OpenPicture(folder + "\\c.pi1"), 1);
        std::string opened = c.opened;
        OpenPicture(opened);
        ASSERT_STREQ(appState.currentPath, c.opened.c_str());
        SetCurrentDirectoryA(folder.c_str());
        PressKey(c.scan);
        EXPECT_STREQ(appState.currentPath, c.path ? c.path : c.opened.c_str()) << c.opened << " scan " << c.scan;
        EXPECT_EQ(ShownMarker(), c.shown) << c.opened << " scan " << c.scan;
        EXPECT_EQ(CurrentDirectory(), folder) << c.opened << " scan " << c.scan;
    }
}

TEST(BrowseDirectory, KeysDoNothingBeforeAPictureAndGoByScanCode)
{
    EndSlideshow();
    std::string folder = MakeDirectory("browse", kBrowseEntries);
    ASSERT_EQ(OpenPicture(folder + "\\c.pi1"), 1);
    // Before the first picture nothing is browsed.
    displayImage.hasBitmap = 0;
    for (int scan : {SCAN_HOME, SCAN_PAGE_UP, SCAN_PAGE_DOWN}) {
        PressKey(scan);
        EXPECT_STREQ(appState.currentPath, (folder + "\\c.pi1").c_str()) << scan;
    }
    displayImage.hasBitmap = 1;
    // The extended-key bit is not looked at: the keypad's 3 and the Page
    // Down key both step on.
    SendMessageA(appState.mainWindow, WM_KEYDOWN, VK_NEXT, 1 | (SCAN_PAGE_DOWN << 16) | (1 << 24));
    EXPECT_STREQ(appState.currentPath, "e.pi1");
    SendMessageA(appState.mainWindow, WM_KEYDOWN, VK_NUMPAD3, 1 | (SCAN_PAGE_DOWN << 16));
    EXPECT_STREQ(appState.currentPath, "g.pi1");
    SendMessageA(appState.mainWindow, WM_KEYDOWN, VK_NUMPAD7, 1 | (SCAN_HOME << 16));
    EXPECT_STREQ(appState.currentPath, "a.pi1");
    // Other keys do nothing.
    SendMessageA(appState.mainWindow, WM_KEYDOWN, VK_RIGHT, 1 | (77 << 16) | (1 << 24));
    EXPECT_STREQ(appState.currentPath, "a.pi1");
}

TEST(SpeedTest, CountsThePicturesAmongOtherFiles)
{
    EndSlideshow();
    std::string folder = MakeDirectory("speed", {
        Subfolder("0 first"), File("a.pi1", MarkedPicture(1)), File("b.txt", kText), File("c.pi2", MediumPicture()),
        Subfolder("d"), File("e.pi1", kText), File("f.pi3", HighPicture()), File("notes", kText),
    });
    int cyclingAtChooser = -1;
    std::vector<std::string> titles =
        CommandChoosing(IDM_SPEED_TEST, folder + "\\b.txt", [&] { cyclingAtChooser = appState.cyclingAllowed; });
    EXPECT_EQ(titles, std::vector<std::string>{"Choose A Directory"});
    EXPECT_EQ(cyclingAtChooser, 0) << "cycling is held off from the first step";
    EXPECT_EQ(SpeedTestCount(StatusText()), 3) << StatusText();
    EXPECT_EQ(appState.cyclingAllowed, 1);
    // The last entry tried is the current one; the last picture stays shown.
    EXPECT_STREQ(appState.currentPath, "notes");
    EXPECT_EQ(displayImage.header.biWidth, 640);
    EXPECT_EQ(displayImage.header.biBitCount, 1);
}

TEST(SpeedTest, EndsWithoutATextWhenCancelledAndReportsNoneForEmptyDirectories)
{
    EndSlideshow();
    std::string onlyFolders = MakeDirectory("folders", {Subfolder("one"), Subfolder("two")});
    std::string noPictures = MakeDirectory("text", {File("a.pi1", kText), File("b.txt", kText)});
    struct Case {
        int command;
        std::string typed;
        const char* text;  // the closing text; null: the text before stays
    };
    const Case cases[] = {
        {IDM_SPEED_TEST, "", nullptr},
        {IDM_BATCH_CONVERSION, "", nullptr},
        {IDM_SPEED_TEST, onlyFolders + "\\none", "Displayed 0 files"},
        {IDM_BATCH_CONVERSION, onlyFolders + "\\none", "Converted 0 files."},
        {IDM_SPEED_TEST, noPictures + "\\b.txt", "Displayed 0 files"},
        {IDM_BATCH_CONVERSION, noPictures + "\\b.txt", "Converted 0 files."},
    };
    for (const Case& c : cases) {
        SetStatus("before");
        CommandChoosing(c.command, c.typed);
        EXPECT_EQ(appState.cyclingAllowed, 1) << c.command << " " << c.typed;
        if (!c.text)
            EXPECT_EQ(StatusText(), "before");
        else if (c.command == IDM_SPEED_TEST)
            EXPECT_EQ(SpeedTestCount(StatusText()), 0) << StatusText();
        else
            EXPECT_EQ(StatusText(), c.text);
    }
    EXPECT_EQ(Listing(noPictures), (std::vector<std::string>{".\\", "..\\", "a.pi1", "b.txt"})) << "nothing written";
}

TEST(SpeedTest, HoldsColourCyclingOffAndAllowsItAfterwards)
{
    EndSlideshow();
    std::string folder = MakeDirectory("cycle", {File("a.pi1", MarkedPicture(1)), File("z.neo", CyclingNeoFile())});
    CommandChoosing(IDM_SPEED_TEST, folder + "\\a.pi1");
    EXPECT_EQ(SpeedTestCount(StatusText()), 2) << StatusText();
    EXPECT_EQ(displayImage.animationTimer, 0u) << "the NeoChrome picture loaded last does not cycle";
    ASSERT_EQ(OpenPicture(folder + "\\z.neo"), 1);
    EXPECT_NE(displayImage.animationTimer, 0u) << "opened again, it cycles";
    ASSERT_EQ(OpenPicture(folder + "\\a.pi1"), 1);
}

TEST(BatchConversion, WritesEachPictureBesideItUnderItsBaseName)
{
    EndSlideshow();
    const Bytes picA = MarkedPicture(1), picB = MarkedPicture(2), picC = MarkedPicture(3), picD = MarkedPicture(4);
    std::string folder = MakeDirectory("batch", {
        File(".pi1", picA), File("a.bmp", kText), File("a.neo", CyclingNeoFile()), File("a.pi1", picB),
        File("MIXED.PI1", picC), File("notes.txt", kText), File("p.tny.pi1.a", picD), File("spectrum.spu", {}),
        File("x.pi3.pc1.a", HighPicture()), File("z.pi3", HighPicture()),
    });
    // Reference exports of each picture, made before the run.
    std::string reference = MakeDirectory("reference", {
        File("dot.pi1", picA), File("b.pi1", picB), File("c.pi1", picC), File("d.pi1", picD), File("z.pi3", HighPicture()),
    });
    struct Want {
        const char* bmp;
        std::string sameAs;  // the picture whose export it must equal
    };
    const Want wants[] = {
        {".pi1.bmp", reference + "\\dot.pi1"},  // a name that is a dot and an extension keeps it
        {"a.bmp", reference + "\\b.pi1"},       // a.neo, then a.pi1 listed later: the later one wins
        {"MIXED.bmp", reference + "\\c.pi1"},   // the listed case is kept
        {"p.tny.pi1.bmp", reference + "\\d.pi1"},
        {"x.pi3.pc1.bmp", reference + "\\z.pi3"},  // by its name and size a packed Degas Elite file
        {"z.bmp", reference + "\\z.pi3"},
    };
    std::vector<Bytes> expected;
    for (const Want& w : wants) expected.push_back(ExportOf(w.sameAs));

    std::vector<std::string> titles = CommandChoosing(IDM_BATCH_CONVERSION, folder + "\\notes.txt");
    EXPECT_EQ(titles, std::vector<std::string>{"Choose A Directory"});
    // .pi1, a.neo, a.pi1, MIXED.PI1, p.tny.pi1.a, x.pi3.pc1.a, z.pi3. The
    // a.bmp written over the text file, p.tny.pi1.bmp (a Tiny file by its
    // name) and x.pi3.pc1.bmp, listed after its picture and by its name,
    // size and first word a packed Degas Elite picture the loader would
    // show, are never taken for pictures.
    EXPECT_EQ(StatusText(), "Converted 7 files.");
    EXPECT_EQ(appState.cyclingAllowed, 1);
    for (size_t i = 0; i < sizeof wants / sizeof wants[0]; i++) {
        Bytes written = ReadFileBytes(folder + "\\" + wants[i].bmp);
        EXPECT_FALSE(written.empty()) << wants[i].bmp;
        EXPECT_TRUE(written == expected[i]) << wants[i].bmp << " is not the export of " << wants[i].sameAs;
    }
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{".\\", "..\\", ".pi1", ".pi1.bmp", "a.bmp", "a.neo", "a.pi1",
                                                         "MIXED.bmp", "MIXED.PI1", "notes.txt", "p.tny.pi1.a",
                                                         "p.tny.pi1.bmp", "spectrum.spu", "x.pi3.pc1.a", "x.pi3.pc1.bmp",
                                                         "z.bmp", "z.pi3"}));
    // The loader does take that .bmp for a picture: only the run's own
    // record keeps it from being converted again where the search lists
    // files made after it began (Windows does for names ahead of it; Wine
    // lists the directory as it was when the search started).
    EXPECT_EQ(OpenPicture(folder + "\\x.pi3.pc1.bmp"), 1);
}

TEST(BatchConversion, CountsAndReportsWhatCouldNotBeWritten)
{
    EndSlideshow();
    // A directory named b.bmp stands where b.pi1's picture would go.
    std::string folder = MakeDirectory("blocked", {
        File("a.pi1", MarkedPicture(1)), File("b.pi1", MarkedPicture(2)), Subfolder("b.bmp"), File("c.pi1", MarkedPicture(3)),
    });
    CommandChoosing(IDM_BATCH_CONVERSION, folder + "\\a.pi1");
    EXPECT_EQ(StatusText(), "Converted 2 files. 1 could not be written.");
    EXPECT_EQ(appState.cyclingAllowed, 1);
    EXPECT_EQ(ReadFileBytes(folder + "\\a.bmp").size(), 32118u);
    EXPECT_EQ(ReadFileBytes(folder + "\\c.bmp").size(), 32118u);
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{".\\", "..\\", "a.bmp", "a.pi1", "b.bmp\\", "b.pi1", "c.bmp", "c.pi1"}))
        << "no file is left half-written";
}

TEST(Slideshow, ShowsEachPictureAtItsTickAndEndsAfterTheLast)
{
    EndSlideshow();
    std::string folder = MakeDirectory("show", {
        Subfolder("0 sub"), File("a.pi1", MarkedPicture(1)), File("b.txt", kText), File("c.pi1", MarkedPicture(2)),
        File("d.pi1", MarkedPicture(3)), Subfolder("e"), File("f.pi1", MarkedPicture(4)), File("g.pi1", MarkedPicture(5)),
        File("h.pi1", kText),
    });
    std::vector<std::string> titles = CommandChoosing(IDM_SLIDESHOW, folder + "\\c.pi1");
    EXPECT_EQ(titles, std::vector<std::string>{"Choose A Directory"});
    EXPECT_EQ(StatusText(), "Starting slideshow. Press Esc to abort.");
    EXPECT_EQ(appState.slideshowTimer, (uintptr_t)IDT_SLIDESHOW);
    EXPECT_EQ(appState.slideshowCount, 1);
    EXPECT_NE(appState.slideshowSearch.handle, nullptr);
    EXPECT_EQ(ShownMarker(), 1);
    EXPECT_FALSE(MenuState(IDM_EXPORT_BMP) & MF_GRAYED);
    for (int shown = 2; shown <= 5; shown++) {
        Tick();
        EXPECT_EQ(ShownMarker(), shown);
        EXPECT_EQ(appState.slideshowCount, shown);
        EXPECT_EQ(appState.slideshowTimer, (uintptr_t)IDT_SLIDESHOW);
        EXPECT_EQ(StatusText(), "Starting slideshow. Press Esc to abort.");
    }
    // The timer is the real one: it is armed on the main window.
    EXPECT_TRUE(KillTimer(appState.mainWindow, IDT_SLIDESHOW));
    // After the last picture only a text file is left: the listing runs out.
    Tick();
    EXPECT_EQ(StatusText(), "Slideshow ended - displayed 5 files.");
    EXPECT_EQ(appState.slideshowTimer, 0u);
    EXPECT_EQ(appState.slideshowSearch.handle, nullptr);
    EXPECT_EQ(ShownMarker(), 5);
    EXPECT_STREQ(appState.currentPath, "h.pi1");
    // A tick arriving after the end changes nothing.
    Tick();
    EXPECT_EQ(StatusText(), "Slideshow ended - displayed 5 files.");
    EXPECT_EQ(ShownMarker(), 5);
}

TEST(Slideshow, StartsNothingWithoutAPicture)
{
    EndSlideshow();
    std::string onlyFolders = MakeDirectory("folders", {Subfolder("one"), Subfolder("two")});
    std::string noPictures = MakeDirectory("text", {File("a.pi1", kText), File("b.txt", kText)});
    std::string picture = MakeDirectory("shown", {File("x.pi1", MarkedPicture(7))}) + "\\x.pi1";
    for (const std::string& typed : {std::string(), onlyFolders + "\\none", noPictures + "\\b.txt"}) {
        ASSERT_EQ(OpenPicture(picture), 1);
        SetStatus("before");
        CommandChoosing(IDM_SLIDESHOW, typed);
        EXPECT_EQ(appState.slideshowTimer, 0u) << typed;
        EXPECT_EQ(appState.slideshowSearch.handle, nullptr) << typed;
        EXPECT_EQ(StatusText(), "before") << typed;
        EXPECT_EQ(ShownMarker(), 7) << "the picture on screen stays: " << typed;
        EXPECT_FALSE(KillTimer(appState.mainWindow, IDT_SLIDESHOW)) << typed;
    }
}

TEST(Slideshow, EscEndsItAndDoesNothingWhenNoneRuns)
{
    EndSlideshow();
    std::string folder = MakeDirectory("show", {File("a.pi1", MarkedPicture(1)), File("b.pi1", MarkedPicture(2)),
                                                File("c.pi1", MarkedPicture(3))});
    SetStatus("before");
    PressKey(SCAN_ESC);
    EXPECT_EQ(StatusText(), "before");

    CommandChoosing(IDM_SLIDESHOW, folder + "\\a.pi1");
    ASSERT_NE(appState.slideshowTimer, 0u);
    Tick();
    PressKey(SCAN_ESC);
    EXPECT_EQ(StatusText(), "Slideshow ended - displayed 2 files.");
    EXPECT_EQ(appState.slideshowTimer, 0u);
    EXPECT_EQ(appState.slideshowSearch.handle, nullptr);
    EXPECT_FALSE(KillTimer(appState.mainWindow, IDT_SLIDESHOW)) << "the timer is gone";
    Tick();
    EXPECT_EQ(ShownMarker(), 2) << "no tick after Esc";
    SetStatus("before");
    PressKey(SCAN_ESC);
    EXPECT_EQ(StatusText(), "before");
}

TEST(Slideshow, ChoosingItAgainEndsTheRunningOneFirst)
{
    EndSlideshow();
    std::string folder = MakeDirectory("show", {File("a.pi1", MarkedPicture(1)), File("b.pi1", MarkedPicture(2)),
                                                File("c.pi1", MarkedPicture(3))});
    CommandChoosing(IDM_SLIDESHOW, folder + "\\a.pi1");
    Tick();
    ASSERT_EQ(appState.slideshowCount, 2);
    // Cancelled: the running one ended before the chooser came up.
    std::string textAtChooser;
    uintptr_t timerAtChooser = 1;
    CommandChoosing(IDM_SLIDESHOW, "", [&] {
        textAtChooser = StatusText();
        timerAtChooser = appState.slideshowTimer;
    });
    EXPECT_EQ(textAtChooser, "Slideshow ended - displayed 2 files.");
    EXPECT_EQ(timerAtChooser, 0u);
    EXPECT_EQ(appState.slideshowTimer, 0u);
    EXPECT_EQ(appState.slideshowSearch.handle, nullptr);

    // Chosen again: a new slideshow from the first picture.
    CommandChoosing(IDM_SLIDESHOW, folder + "\\a.pi1");
    Tick();
    CommandChoosing(IDM_SLIDESHOW, folder + "\\c.pi1");
    EXPECT_EQ(StatusText(), "Starting slideshow. Press Esc to abort.");
    EXPECT_EQ(appState.slideshowCount, 1);
    EXPECT_EQ(ShownMarker(), 1);
    EndSlideshow();
    EXPECT_EQ(StatusText(), "Slideshow ended - displayed 1 files.");
}

TEST(Slideshow, PageDownBrowsesWhileItGoesOnHomeAndPageUpEndIt)
{
    EndSlideshow();
    std::string folder = MakeDirectory("show", {File("a.pi1", MarkedPicture(1)), File("b.pi1", MarkedPicture(2)),
                                                File("c.pi1", MarkedPicture(3)), File("d.pi1", MarkedPicture(4))});
    CommandChoosing(IDM_SLIDESHOW, folder + "\\a.pi1");
    PressKey(SCAN_PAGE_DOWN);
    PressKey(SCAN_PAGE_DOWN);
    EXPECT_EQ(ShownMarker(), 3);
    EXPECT_NE(appState.slideshowTimer, 0u) << "Page Down leaves the slideshow running";
    Tick();
    EXPECT_EQ(ShownMarker(), 2) << "the slideshow goes on from its own position";
    EXPECT_EQ(appState.slideshowCount, 2);

    // A file dropped from another directory, then Page Down there: the next
    // tick still shows the slideshow's own next picture.
    std::string other = MakeDirectory("other", {File("x.pi1", MarkedPicture(8)), File("y.pi1", MarkedPicture(9))});
    std::string dropped = other + "\\x.pi1";
    ASSERT_EQ(OpenPicture(dropped), 1);
    PressKey(SCAN_PAGE_DOWN);
    EXPECT_EQ(ShownMarker(), 9);
    Tick();
    EXPECT_EQ(ShownMarker(), 3);
    EXPECT_STREQ(appState.currentPath, "c.pi1");
    EXPECT_EQ(CurrentDirectory(), folder);

    for (int scan : {SCAN_HOME, SCAN_PAGE_UP}) {
        CommandChoosing(IDM_SLIDESHOW, folder + "\\a.pi1");
        Tick();
        ASSERT_EQ(ShownMarker(), 2);
        PressKey(scan);
        EXPECT_EQ(appState.slideshowTimer, 0u) << scan;
        EXPECT_EQ(StatusText(), "Slideshow ended - displayed 2 files.") << scan;
        EXPECT_EQ(ShownMarker(), 1) << "and then it browses: " << scan;
    }
}

TEST(Slideshow, TheCommandsThatEndItAndThoseThatDoNot)
{
    EndSlideshow();
    ResetView();
    std::string folder = MakeDirectory("show", {File("a.pi1", MarkedPicture(1)), File("b.pi1", MarkedPicture(2)),
                                                File("c.pi1", MarkedPicture(3)), File("d.pi1", MarkedPicture(4))});
    // Copy and the two view toggles leave it running: each next tick shows
    // the next picture.
    CommandChoosing(IDM_SLIDESHOW, folder + "\\a.pi1");
    int shown = 1;
    for (int command : {IDM_COPY, IDM_DOUBLE_SIZE, IDM_ASPECT}) {
        Command(command);
        EXPECT_NE(appState.slideshowTimer, 0u) << "command " << command;
        Tick();
        EXPECT_EQ(ShownMarker(), ++shown) << "the slideshow went on after command " << command;
    }
    ResetView();

    // The others end it before their own work: before their dialog comes up.
    // About and File Associations open modeless dialogs, which the command
    // leaves open.
    for (int command :
         {IDM_OPEN, IDM_EXPORT_BMP, IDM_SPEED_TEST, IDM_BATCH_CONVERSION, IDM_ABOUT, IDM_FILE_ASSOCIATIONS}) {
        CommandChoosing(IDM_SLIDESHOW, folder + "\\a.pi1");
        ASSERT_NE(appState.slideshowTimer, 0u);
        uintptr_t timerAtDialog = 1;
        CommandChoosing(command, "", [&] { timerAtDialog = appState.slideshowTimer; });
        EXPECT_EQ(appState.slideshowTimer, 0u) << "command " << command;
        EXPECT_EQ(StatusText(), "Slideshow ended - displayed 1 files.") << "command " << command;
        int modeless = command == IDM_ABOUT || command == IDM_FILE_ASSOCIATIONS;
        if (!modeless) {
            EXPECT_EQ(timerAtDialog, 0u) << "ended before the dialog: " << command;
        }
        HWND about = FindWindowA(nullptr, "About Pixmoor");
        EXPECT_EQ(about != nullptr, command == IDM_ABOUT);
        if (about) DestroyWindow(about);
        HWND associations = FindWindowA(nullptr, "Set File Associations");
        EXPECT_EQ(associations != nullptr, command == IDM_FILE_ASSOCIATIONS);
        if (associations) DestroyWindow(associations);
    }
    EXPECT_EQ(appState.slideshowSearch.handle, nullptr);
}
