// Parsing the command line: short and long options, "--name=value" or
// "--name value", "--" ends the options.
#include "convert/options.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

const char* OutputExtension(OutputFormat format)
{
    switch (format) {
    case OUTPUT_BMP: return "bmp";
    case OUTPUT_PPM: return "ppm";
    case OUTPUT_GIF: return "gif";
    default: return "png";
    }
}

const char* ConvertUsage()
{
    return "usage: pixmoor-convert [options] FILE|DIR...\n"
           "Converts Atari ST pictures and animations, and MacPaint pictures, as Pixmoor shows them.\n"
           "\n"
           "  -f, --format png|bmp|ppm|gif  output format (default png); gif plays cycles and animations\n"
           "  -o, --output DIR        write under DIR, keeping the paths below each DIR argument\n"
           "                          (default: beside each input)\n"
           "  -r, --recursive         convert the folders inside each DIR argument too\n"
           "      --force             replace outputs that exist (default: such files fail)\n"
           "      --zoom 1|2          scale by 2 both ways with 2 (not for bmp)\n"
           "      --aspect            show medium resolution at double height (not for bmp)\n"
           "      --colours window|hardware  the window's colours (default: each ST level times 36),\n"
           "                          or the machine's own at 0-255 (level * 255 / 7; n * 17 for\n"
           "                          a picture whose palettes use the STE's fourth bit)\n"
           "      --frames N          at most N frames of an animation that does not repeat sooner\n"
           "      --seconds S         at most S seconds of it (default 3000 frames, 600 seconds)\n"
           "  -j, --jobs N            N worker processes (default: one per core)\n"
           "      --info              print one JSON line per file, write nothing\n"
           "      --list              print the files inside each disk image or archive, their sizes\n"
           "                          and what the loader would do with each; convert nothing\n"
           "      --progress, --no-progress  progress bar on stderr (default: when a terminal)\n"
           "      --unpack            write each packed FILE (Pack-Ice, Atomik, Speedpacker 3) unpacked\n"
           "                          under its own name in the -o DIR, and convert nothing\n"
           "  -h, --help              this text\n"
           "\n"
           "A gif plays one loop of the picture's colour cycle or animation, on the format's own\n"
           "timers run in virtual time, and repeats it forever; one that stops, or settles on a\n"
           "state no tick changes, plays once. GIF delays count hundredths of a second: each\n"
           "frame's start is rounded to the nearest 10 ms (halves up), so no frame is more than\n"
           "5 ms off and the loop keeps its length.\n"
           "\n"
           "Outputs are named after the input with the format's extension (pic.pi1 -> pic.png);\n"
           "inputs of one run that would share a name keep theirs (pic_pi1.png, pic_neo.png).\n"
           "\n"
           "Floppy images (.st, .msa, .stx) and archives (.zip, .lzh, .lha) are read as folders: their\n"
           "pictures are written under a folder named after them (disk.msa -> disk/ART/PIC.png),\n"
           "an image or archive inside one is opened too. One file inside may unpack to 32 MiB, an\n"
           "archive's files together to 512 MiB; a name with \"..\" or an absolute path is refused.\n"
           "Exit status: 0 when no file failed, 1 when any did or a line of stdout was lost, 2 for a\n"
           "wrong command line.\n";
}

static int DefaultJobs()
{
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores < 1 ? 1 : cores > 256 ? 256 : (int)cores;
}

// A whole decimal number within [low, high].
static int ParseCount(const char* text, long low, long high, long* value)
{
    if (!text || !*text) return 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (*end || v < low || v > high) return 0;
    *value = v;
    return 1;
}

int ParseConvertOptions(int argc, char** argv, ConvertOptions* o, std::string* error)
{
    o->format = OUTPUT_PNG;
    o->zoom = 1;
    o->aspect = 0;
    o->frames = 0;
    o->maxMs = 0;
    o->recursive = 0;
    o->force = 0;
    o->jobs = DefaultJobs();
    o->info = 0;
    o->hardwareColours = 0;
    o->progress = -1;
    o->help = 0;
    o->list = 0;
    o->unpack = 0;
    o->outDir.clear();
    o->inputs.clear();

    int optionsEnd = 0;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            o->inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = 1;
            continue;
        }
        std::string name = arg, value;
        int hasValue = 0;
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = 1;
        }
        auto needValue = [&](std::string* out) {
            if (hasValue) {
                *out = value;
                return 1;
            }
            if (i + 1 >= argc) {
                *error = name + " needs a value";
                return 0;
            }
            *out = argv[++i];
            return 1;
        };
        long number = 0;
        std::string v;
        // An option that takes no value refuses one ("--force=no" must not force).
        static const char* const kFlags[] = {"-h",      "--help",  "-r",     "--recursive",  "--force",
                                             "--aspect", "--info", "--list", "--progress", "--no-progress", "--unpack"};
        for (const char* flag : kFlags)
            if (hasValue && name == flag) return *error = name + " takes no value", 0;
        if (name == "-h" || name == "--help") {
            o->help = 1;
        } else if (name == "-f" || name == "--format") {
            if (!needValue(&v)) return 0;
            if (v == "png") o->format = OUTPUT_PNG;
            else if (v == "bmp") o->format = OUTPUT_BMP;
            else if (v == "ppm") o->format = OUTPUT_PPM;
            else if (v == "gif") o->format = OUTPUT_GIF;
            else return *error = "unknown format \"" + v + "\" (png, bmp, ppm or gif)", 0;
        } else if (name == "-o" || name == "--output") {
            if (!needValue(&o->outDir)) return 0;
            if (o->outDir.empty()) return *error = "-o needs a folder", 0;
        } else if (name == "-r" || name == "--recursive") {
            o->recursive = 1;
        } else if (name == "--force") {
            o->force = 1;
        } else if (name == "--aspect") {
            o->aspect = 1;
        } else if (name == "--zoom") {
            if (!needValue(&v)) return 0;
            if (!ParseCount(v.c_str(), 1, 2, &number)) return *error = "--zoom takes 1 or 2", 0;
            o->zoom = (int)number;
        } else if (name == "--frames") {
            if (!needValue(&v)) return 0;
            if (!ParseCount(v.c_str(), 1, 1000000, &number)) return *error = "--frames takes a number from 1 to 1000000", 0;
            o->frames = (int)number;
        } else if (name == "--seconds") {
            if (!needValue(&v)) return 0;
            char* end = nullptr;
            double seconds = strtod(v.c_str(), &end);
            if (v.empty() || *end || !(seconds >= 0.01 && seconds <= 86400))
                return *error = "--seconds takes a number from 0.01 to 86400", 0;
            o->maxMs = (uint64_t)(seconds * 1000 + 0.5);
        } else if (name == "-j" || name == "--jobs") {
            if (!needValue(&v)) return 0;
            if (!ParseCount(v.c_str(), 1, 256, &number)) return *error = "-j takes a number from 1 to 256", 0;
            o->jobs = (int)number;
        } else if (name == "--colours" || name == "--colors") {
            if (!needValue(&v)) return 0;
            if (v == "window") o->hardwareColours = 0;
            else if (v == "hardware") o->hardwareColours = 1;
            else return *error = "--colours takes window or hardware", 0;
        } else if (name == "--info") {
            o->info = 1;
        } else if (name == "--list") {
            o->list = 1;
        } else if (name == "--unpack") {
            o->unpack = 1;
        } else if (name == "--progress") {
            o->progress = 1;
        } else if (name == "--no-progress") {
            o->progress = 0;
        } else {
            *error = "unknown option " + name;
            return 0;
        }
    }
    if (o->help) return 1;
    if (o->inputs.empty()) return *error = "no FILE or DIR given", 0;
    if (o->unpack && o->outDir.empty()) return *error = "--unpack needs -o DIR", 0;
    if (o->format == OUTPUT_BMP && (o->zoom != 1 || o->aspect))
        return *error = "--zoom and --aspect do not apply to bmp: it is the picture as Export to BMP writes it", 0;
    return 1;
}
