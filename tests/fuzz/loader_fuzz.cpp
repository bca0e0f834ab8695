// Fuzz target: the loader's choice and whichever decoder it calls. The first
// byte picks the file name the rules see; the rest is the file.
#include "formats/loader.h"
#include "tests/fuzz/fuzz_support.h"

static const char* const kNames[] = {
    "a.pi1", "a.pi2", "a.pi3", "a.pc1", "a.pc2", "a.pc3", "a.neo", "a.ani", "a.art", "a.tn1",
    "a.tny", "a.doo", "a.mac", "a.mur", "a.seq", "a.spu", "a.spc", "a.sps", "a.asb", "a.txt",
    "a.tn4",
    "a.pcs", "a.mpp", "a.pbx", "a.sc0", "a.cl1", "a.pg2", "a.ce1", "a.spx",
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const char* name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    uint8_t* file = StartFuzzInput(data + 1, size - 1);
    LoadFuzzFile(name, file, (uint32_t)(size - 1));
    return 0;
}
