// GIFs that follow the program's timers: a ticker's own position takes part
// in finding the loop, frames that show the same are one frame, a cycle
// that settles plays once, and what the window would say of a file the
// converter says too.
#include <string.h>

#include "convert/convert_file.h"
#include "formats/art_director.h"
#include "formats/cyber_sequence.h"
#include "formats/sprite_bank.h"
#include "image/display_image.h"
#include "image/platform_host.h"
#include "tests/convert/convert_support.h"
#include "tests/fixtures/cyber_files.h"

namespace {

class GifTimers : public CoreTest {};

RunSetup Bounded() { return RunSetup{0, 0, 60, nullptr, 0}; }

int Diagonals(int x, int y) { return (x / 5 + y / 3) % 16; }
int FourColours(int x, int y) { return (x / 5 + y / 3) % 4; }
int NoChange(int, int) { return 0; }
int SmallPatch(int x, int y) { return 1 + (x * 7 + y * 13) % 3; }
int SpriteA(int x, int y) { return 1 + (x + 2 * y) % 5; }
int SpriteB(int x, int y) { return 6 + (x / 2 + y) % 5; }
int TwinFrames(int frame, int x, int y) { return frame < 2 ? (x + y) % 4 : 1 + (x * 3 + y) % 7; }

// An Art Director picture whose 8 palettes are the test palette, followed
// by zeros where sixteen palettes would end, as real files have them.
Bytes MakeEqualPalettesArt()
{
    Bytes out = MakeStScreen(4, Diagonals);
    for (int p = 0; p < ART_PALETTES; p++)
        for (int i = 0; i < 16; i++) PutWordBE(out, kTestPalette[i]);
    out.resize(32512, 0);
    return out;
}

SeqFrame WithPalette(SeqFrame frame, const uint16_t palette[16])
{
    memcpy(frame.palette, palette, sizeof frame.palette);
    return frame;
}

std::vector<int> Delays(const GifImage& gif)
{
    std::vector<int> delays;
    for (const GifFrame& f : gif.frames) delays.push_back(f.delayCs);
    return delays;
}

std::string GifPath(const std::string& path) { return path.substr(0, path.rfind('.')) + ".gif"; }

}  // namespace

// States that look alike but stand at another place of their ticker do not
// end the loop; frames that show the same pixels in the same colours are
// merged, whatever the entries no pixel uses hold.
TEST_F(GifTimers, LookAlikeStatesDoNotEndALoopAndEqualFramesMerge)
{
    uint16_t spare[16];
    memcpy(spare, kTestPalette, sizeof spare);
    for (int i = 8; i < 16; i++) spare[i] = (uint16_t)(0x111 * (i - 7));  // unused by four-colour frames
    // A, A (its unused entries differ), B, A again: four states of 120 ms.
    const std::vector<SeqFrame> frames = {
        WithPalette(PackedFrame(0, 0, 320, 200, 0, FourColours), kTestPalette),
        WithPalette(StoredFrame(40, 30, 48, 20, 1, NoChange), spare),
        WithPalette(PackedFrame(40, 30, 48, 20, 1, SmallPatch), kTestPalette),
        WithPalette(StoredFrame(40, 30, 48, 20, 1, SmallPatch), kTestPalette),
    };
    const std::vector<SpriteImage> sprites = {{32, 16, SpriteA}, {32, 16, SpriteA}, {32, 16, SpriteB}};
    struct Case {
        const char* name;
        Bytes file;
        std::vector<int> delays;
    } cases[] = {
        {"equal.art", MakeEqualPalettesArt(), {80}},  // the picture for all 8 palettes, never black
        {"twins.asb", MakeSpriteBank(kTestPalette, sprites), {2 * SPRITE_BANK_PERIOD_MS / 10, SPRITE_BANK_PERIOD_MS / 10}},
        {"again.seq", MakeSequence(frames, 3), {24, 12, 12}},
        // Frames 0 and 1 alike, then frame 2, every 100 ms, over grey.
        {"alike.ani", MakeNeoAnimationFile(MakeAniFields(16, 40, 64, 50, 3, 5), TwinFrames), {20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = WriteTempFile(c.name, c.file);
        RunResult run = RunConvert({"-f", "gif", path}, ".", Bounded());
        ASSERT_EQ(run.status, 0) << run.err;
        GifImage gif = ReadGif(GifPath(path));
        ASSERT_TRUE(gif.ok);
        EXPECT_EQ(gif.loops, 1);
        EXPECT_EQ(Delays(gif), c.delays);
    }
}

// Cyber Paint's speed 0 asks for no pause: the window timer's shortest
// interval, 10 ms, as for a NeoChrome cycle of speed 0.
TEST_F(GifTimers, CyberPaintSpeedZeroPlaysAtTheTimersShortestInterval)
{
    const std::vector<SeqFrame> frames = {
        WithPalette(PackedFrame(0, 0, 320, 200, 0, Diagonals), kTestPalette),
        WithPalette(PackedFrame(40, 30, 48, 20, 1, SmallPatch), kTestPalette),
        WithPalette(StoredFrame(80, 60, 32, 10, 1, SmallPatch), kTestPalette),
    };
    std::string path = WriteTempFile("fast.seq", MakeSequence(frames, 0));
    RunResult run = RunConvert({"-f", "gif", path}, ".", Bounded());
    ASSERT_EQ(run.status, 0) << run.err;
    GifImage gif = ReadGif(GifPath(path));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(Delays(gif), (std::vector<int>{1, 1, 1}));
    RunResult info = RunConvert({"--info", path}, ".", Bounded());
    EXPECT_NE(info.out.find("\"period_ms\":10,\"loop_ms\":30,"), std::string::npos) << info.out;
}

// Limits given backwards copy one entry at the first tick, and nothing
// changes after: the GIF plays once and stays on the settled state.
TEST_F(GifTimers, ACycleThatSettlesPlaysOnceAndStaysOnTheSettledState)
{
    std::string path = WriteTempFile("settles.neo", MakeCyclingNeo(5, 2, 5));  // 100 ms
    ASSERT_EQ(LoadBytes("settles.neo", ReadFileBytes(path)), 1);
    ASSERT_EQ(FireDueHostTimers(), 1);
    std::vector<uint8_t> settled = DisplayRgbScaled(1, 1);
    RunResult run = RunConvert({"-f", "gif", path}, ".", Bounded());
    ASSERT_EQ(run.status, 0) << run.err;
    GifImage gif = ReadGif(GifPath(path));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.loops, 0) << "no loop block: it plays once";
    ASSERT_EQ(Delays(gif), (std::vector<int>{10, 0}));
    EXPECT_TRUE(gif.frames[1].rgb == settled);
    RunResult info = RunConvert({"--info", path}, ".", Bounded());
    EXPECT_NE(info.out.find("\"frames\":2,\"period_ms\":100,\"loop_ms\":100,\"playback\":\"plays once\""),
              std::string::npos)
        << info.out;
}

// A refusal names the rule that refused, a signature's rule too; a picture
// that loads with a word from the decoder converts with that word.
TEST_F(GifTimers, RefusalsNameTheirRuleAndTheDecodersWarningsAreSaid)
{
    const std::vector<SeqFrame> one = {WithPalette(PackedFrame(0, 0, 320, 200, 0, Diagonals), kTestPalette)};
    std::string unsigned_ = WriteTempFile("got_you.seq", MakeSequence(one, 3, 0x1234));
    RunResult refused = RunConvert({unsigned_}, ".", Bounded());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("got_you.seq: refused: its name says a format whose signature it lacks\n"),
              std::string::npos)
        << refused.err;

    // An animation without its background picture plays over grey.
    std::string ani = WriteTempFile("alone.ani", MakeNeoAnimationFile(MakeAniFields(16, 40, 64, 50, 3, 5),
                                                                       [](int f, int x, int y) { return (x + y + f) % 4; }));
    RunResult grey = RunConvert({"-f", "gif", ani}, ".", Bounded());
    EXPECT_EQ(grey.status, 0) << grey.err;
    EXPECT_NE(grey.err.find("alone.ani: warning: Background image not found. Using generic grayscale palette."),
              std::string::npos)
        << grey.err;
    EXPECT_NE(grey.err.find("1 converted, 0 refused, 0 failed"), std::string::npos) << grey.err;

    // More whole-screen frames than the sequence's memory bound keeps.
    std::vector<SeqFrame> many((size_t)(CYBER_MAX_SEQUENCE_BYTES / 32000 + 10),
                               WithPalette(PackedFrame(0, 0, 320, 200, 0, NoChange), kTestPalette));
    std::string longSeq = WriteTempFile("long.seq", MakeSequence(many, 3));
    RunResult cut = RunConvert({"--info", "--frames", "10", longSeq}, ".", Bounded());
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.err.find("long.seq: warning: Sequence too long: only the frames that fit in 64 MB are shown"),
              std::string::npos)
        << cut.err;
}
