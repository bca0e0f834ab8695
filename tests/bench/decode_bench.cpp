// Speed of the loader and decoders on pictures drawn in memory: one load
// of a whole file per iteration, through the same path a dropped file takes
// after it has been read. Run: build/bench/pixmoor_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/app_state.h"
#include "image/display_image.h"
#include "image/loader.h"
#include "image/platform_host.h"
#include "tests/fixtures/st_files.h"

namespace {

int Pattern(int x, int y) { return (x * 7 + y * 3 + (x >> 4)) & 15; }


int Bands(int x, int y) { return (y / 10 + x / 64) & 15; }

// Degas Elite run-length packing of one plane line: runs of equal bytes as
// repeats, the rest as literal copies.
void PackPlaneLine(const uint8_t* data, size_t count, Bytes& out)
{
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && data[i + run] == data[i]) run++;
        if (run >= 2) {
            out.push_back((uint8_t)(1 - (int)run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < count && literal < 128 &&
               !(i + literal + 1 < count && data[i + literal] == data[i + literal + 1]))
            literal++;
        out.push_back((uint8_t)(literal - 1));
        out.insert(out.end(), data + i, data + i + literal);
        i += literal;
    }
}

Bytes PackedDegasElite()
{
    Bytes plain = MakeDegasFile(0, kTestPalette, Bands);
    Bytes out(plain.begin(), plain.begin() + 34);
    // Plane lines of 40 bytes, line by line, plane by plane.
    for (int line = 0; line < 200; line++)
        for (int plane = 0; plane < 4; plane++) {
            uint8_t planeLine[40];
            for (int word = 0; word < 20; word++) {
                const uint8_t* at = &plain[34 + 160 * line + 8 * word + 2 * plane];
                planeLine[2 * word] = at[0];
                planeLine[2 * word + 1] = at[1];
            }
            PackPlaneLine(planeLine, 40, out);
        }
    out.insert(out.end(), 32, 0);
    return out;
}

void LoadRepeatedly(benchmark::State& state, const char* name, const Bytes& file)
{
    ResetHostWindow();
    memset(&appState, 0, sizeof appState);
    SetDefaultSettings();
    appState.cyclingAllowed = 0;
    for (auto _ : state) {
        uint8_t* copy = (uint8_t*)malloc(file.size());
        memcpy(copy, file.data(), file.size());
        if (!LoadImageData(name, copy, (uint32_t)file.size())) state.SkipWithError("file refused");
        benchmark::DoNotOptimize(displayImage.bits);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
    UnloadImage();
    ResetHostWindow();
}

void DegasLow(benchmark::State& state) { LoadRepeatedly(state, "x.pi1", MakeDegasFile(0, kTestPalette, Pattern)); }
void DegasMedium(benchmark::State& state) { LoadRepeatedly(state, "x.pi2", MakeDegasFile(1, kTestPalette, Pattern)); }
void DegasHigh(benchmark::State& state) { LoadRepeatedly(state, "x.pi3", MakeDegasFile(2, kTestPalette, Pattern)); }
void DegasElitePacked(benchmark::State& state) { LoadRepeatedly(state, "x.pc1", PackedDegasElite()); }

}  // namespace

BENCHMARK(DegasLow);
BENCHMARK(DegasMedium);
BENCHMARK(DegasHigh);
BENCHMARK(DegasElitePacked);
BENCHMARK_MAIN();
