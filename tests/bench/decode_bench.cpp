// Speed of the loader and decoders on pictures drawn in memory: one load
// of a whole file per iteration, through the same path a dropped file takes
// after it has been read. Every decoder of the format table has a case.
// Run: scripts/bench.sh (build/bench/pixmoor_bench)
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <stdio.h>

#include <string>

#include "image/display_image.h"
#include "formats/loader.h"
#include "image/platform_host.h"
#include "tests/fixtures/cyber_files.h"
#include "tests/fixtures/st_files.h"

namespace {

// A busy picture: a colour change every pixel or two, few runs to pack.
int Pattern(int x, int y) { return (x * 7 + y * 3 + (x >> 4)) & 15; }
int MediumPattern(int x, int y) { return Pattern(x, y) & 3; }
int HighPattern(int x, int y) { return Pattern(x, y) & 1; }
// Bands of flat colour with a noisy middle: the runs and copies a painted
// picture packs into. (A packed file must stay within 32066 bytes, which
// a picture as busy as Pattern does not.)
int Bands(int x, int y) { return y >= 80 && y < 120 ? Pattern(x, y) : (y / 10 + x / 64) & 15; }

uint16_t SpectrumColour(int line, int entry)
{
    int c = entry % 16;
    if (c == 0 || c == 15) return 0;  // black in every packed file
    unsigned v = (unsigned)(line * 7 + entry * 37) % 512;
    return (uint16_t)((v >> 6) << 8 | ((v >> 3) & 7) << 4 | (v & 7));
}

Bytes TinyFile(uint8_t first, int planes, PixelFn pixel)
{
    TinyEncoding e = EncodeTiny(MakeStScreen(planes, pixel));
    return MakeTinyFile(first, 0x19, 0x02, e.control, e.data);
}

Bytes EliteFile(int resolution, PixelFn pixel)
{
    Bytes file = MakeDegasFile(resolution, kTestPalette, pixel);
    file.resize(file.size() + 32, 0);
    return file;
}

Bytes ArtDirectorFile()
{
    Bytes file = MakeStScreen(4, Pattern);
    for (int p = 0; p < 16; p++)
        for (int i = 0; i < 16; i++) PutWordBE(file, kTestPalette[(i + p) % 16]);
    return file;
}

// A 576 x 720 MacPaint drawing: rings and a diagonal on white, packed.
Bytes MacPaintDrawing()
{
    Bytes bits(72 * 720, 0);
    for (int y = 0; y < 720; y++)
        for (int x = 0; x < 576; x++) {
            int dx = x - 288, dy = y - 360;
            if ((dx * dx + dy * dy) / 4000 % 3 == 0 || x == y) bits[72 * y + x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
    return MacPaintFile(PackMacPaintBits(bits), false);
}

int FramePattern(int frame, int x, int y) { return (x + y + frame) % 16; }

// The animation's background picture, written beside it, where the
// decoder looks for it.
void WriteAnimationBackground(const char* aniPath)
{
    std::string neo = aniPath;
    neo.replace(neo.size() - 4, 4, ".neo");
    Bytes background = MakeNeoFile({0, 0, 0, 0, 0}, Bands);
    FILE* f = fopen(neo.c_str(), "wb");
    if (!f) return;
    fwrite(background.data(), 1, background.size(), f);
    fclose(f);
}

void LoadRepeatedly(benchmark::State& state, const char* name, const Bytes& file)
{
    // A cycle starts its (host) timer as in the program; formats with a
    // companion file find it beside name.
    StartWindowlessCore();
    for (auto _ : state) {
        uint8_t* copy = (uint8_t*)malloc(file.size());
        memcpy(copy, file.data(), file.size());
        if (!LoadPicture(name, copy, (uint32_t)file.size(), DefaultLoadOptions()).decoderCalled)
            state.SkipWithError("file refused");
        benchmark::DoNotOptimize(displayImage.bits);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
    UnloadImage();
    ResetHostWindow();
}

void DegasLow(benchmark::State& state) { LoadRepeatedly(state, "x.pi1", MakeDegasFile(0, kTestPalette, Pattern)); }
void DegasMedium(benchmark::State& state)
{
    LoadRepeatedly(state, "x.pi2", MakeDegasFile(1, kTestPalette, MediumPattern));
}
void DegasHigh(benchmark::State& state) { LoadRepeatedly(state, "x.pi3", MakeDegasFile(2, kTestPalette, HighPattern)); }
void DegasEliteLow(benchmark::State& state) { LoadRepeatedly(state, "x.pi1", EliteFile(0, Pattern)); }
void DegasElitePacked(benchmark::State& state) { LoadRepeatedly(state, "x.pc1", MakePackedDegasElite(0, Bands)); }
void DegasElitePackedHigh(benchmark::State& state)
{
    LoadRepeatedly(state, "x.pc3", MakePackedDegasElite(2, HighPattern));
}
void NeoChrome(benchmark::State& state)
{
    LoadRepeatedly(state, "x.neo", MakeNeoFile({0, 0x80, 0x17, 0x80, 0x02}, Pattern));
}
void TinyLow(benchmark::State& state) { LoadRepeatedly(state, "x.tn1", TinyFile(0, 4, Bands)); }
void TinyLowBusy(benchmark::State& state) { LoadRepeatedly(state, "x.tn1", TinyFile(3, 4, Pattern)); }
void TinyMedium(benchmark::State& state) { LoadRepeatedly(state, "x.tn2", TinyFile(1, 2, MediumPattern)); }
void TinyHigh(benchmark::State& state) { LoadRepeatedly(state, "x.tn3", TinyFile(2, 1, HighPattern)); }
void SpectrumUncompressed(benchmark::State& state)
{
    LoadRepeatedly(state, "x.spu", MakeSpu(Bands, SpectrumColour));
}
void SpectrumCompressed(benchmark::State& state)
{
    LoadRepeatedly(state, "x.spc", MakeSpc(MakeSpu(Bands, SpectrumColour)));
}
void SpectrumSmooshedPlanes(benchmark::State& state)
{
    LoadRepeatedly(state, "x.sps", MakeSps(MakeSpu(Bands, SpectrumColour), false));
}
void SpectrumSmooshedColumns(benchmark::State& state)
{
    LoadRepeatedly(state, "x.sps", MakeSps(MakeSpu(Bands, SpectrumColour), true));
}

void ArtDirector(benchmark::State& state) { LoadRepeatedly(state, "x.art", ArtDirectorFile()); }
void Doodle(benchmark::State& state) { LoadRepeatedly(state, "x.doo", MakeStScreen(1, HighPattern)); }
void Mural(benchmark::State& state) { LoadRepeatedly(state, "x.mur", MakeStScreen(4, Pattern)); }
void MacPaint(benchmark::State& state) { LoadRepeatedly(state, "x.mac", MacPaintDrawing()); }
void SpriteBank(benchmark::State& state)
{
    LoadRepeatedly(state, "x.asb", MakeSpriteBank(kTestPalette, {{64, 32, Pattern}, {64, 32, Bands}, {64, 32, Pattern}}));
}
void NeoAnimation(benchmark::State& state)
{
    const char* path = "/tmp/pixmoor_bench_walk.ani";
    WriteAnimationBackground(path);
    LoadRepeatedly(state, path, MakeNeoAnimationFile(MakeAniFields(16, 32, 64, 40, 8, 4), FramePattern));
}
void CyberSequence(benchmark::State& state)
{
    std::vector<SeqFrame> frames;
    for (int f = 0; f < 4; f++)
        frames.push_back(PackedFrame(0, 0, 320, 200, f ? 1 : 0, [f](int x, int y) { return (Bands(x, y) + f) & 15; }));
    LoadRepeatedly(state, "x.seq", MakeSequence(frames, 2));
}

}  // namespace

BENCHMARK(DegasLow);
BENCHMARK(DegasMedium);
BENCHMARK(DegasHigh);
BENCHMARK(DegasEliteLow);
BENCHMARK(DegasElitePacked);
BENCHMARK(DegasElitePackedHigh);
BENCHMARK(NeoChrome);
BENCHMARK(TinyLow);
BENCHMARK(TinyLowBusy);
BENCHMARK(TinyMedium);
BENCHMARK(TinyHigh);
BENCHMARK(SpectrumUncompressed);
BENCHMARK(SpectrumCompressed);
BENCHMARK(SpectrumSmooshedPlanes);
BENCHMARK(SpectrumSmooshedColumns);
BENCHMARK(ArtDirector);
BENCHMARK(Doodle);
BENCHMARK(Mural);
BENCHMARK(MacPaint);
BENCHMARK(SpriteBank);
BENCHMARK(NeoAnimation);
BENCHMARK(CyberSequence);
BENCHMARK_MAIN();
