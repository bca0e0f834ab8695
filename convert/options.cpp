// Parsing the command line: short and long options, "--name=value" or
// "--name value", "--" ends the options.
#include "convert/options.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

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
           "       pixmoor-convert [options] FILE OUTPUT.png|.gif|.bmp|.ppm\n"
           "       pixmoor-convert [options] --name NAME - \n"
           "Converts Atari ST pictures and animations, and MacPaint pictures, as Pixmoor shows them.\n"
           "\n"
           "  -f, --format png|bmp|ppm|gif  output format (default png); gif plays cycles and animations\n"
           "  -o, --output DIR|FILE|-  write under DIR, keeping the paths below each DIR argument\n"
           "                          (default: beside each input); a FILE ending in .png, .gif, .bmp\n"
           "                          or .ppm that is no folder is the one output of one input, in the\n"
           "                          format of its extension; - writes it to standard output\n"
           "  -r, --recursive         convert the folders inside each DIR argument too\n"
           "      --force             replace outputs that exist (default: such files fail)\n"
           "      --zoom 1|2          scale by 2 both ways with 2 (not for bmp)\n"
           "      --aspect            show medium resolution at double height (not for bmp)\n"
           "      --colours window|hardware  the window's colours (default: each ST level times 36),\n"
           "                          or the machine's own at 0-255 (level * 255 / 7; n * 17 for\n"
           "                          a picture whose palettes use the STE's fourth bit)\n"
           "      --frames N          at most N frames of an animation that does not repeat sooner\n"
           "      --seconds S         at most S seconds of it (default 3000 frames, 600 seconds);\n"
           "                          both for gif and --info only\n"
           "  -j, --jobs N            N worker processes (default: one per core)\n"
           "      --name NAME         the name of the file read from standard input (-), which tells\n"
           "                          its format, as a file's own name does (pic.pi1)\n"
           "      --info              print one JSON line per file, write nothing\n"
           "      --list              print the files inside each disk image or archive, their sizes\n"
           "                          and what would become of each; convert nothing\n"
           "      --progress, --no-progress  progress bar on stderr (default: when a terminal)\n"
           "      --unpack            write each packed FILE (Pack-Ice, Atomik 3.5, Speedpacker 3), and\n"
           "                          those in each DIR, as it was before packing under its own name\n"
           "                          in the -o DIR, and convert nothing\n"
           "  -q, --quiet             print errors only: no refusals of files found in folders, no\n"
           "                          warnings, no summary\n"
           "  -v, --verbose           print a line for each file written too (on stderr)\n"
           "  -V, --version           print the version\n"
           "  -h, --help              this text\n"
           "Short options combine: -rf gif, -fgif, -j4.\n"
           "\n"
           "A gif plays one loop of the picture's colour cycle or animation, on the format's own\n"
           "timers run in virtual time, and repeats it forever; one that stops, or settles on a\n"
           "state no tick changes, plays once. GIF delays count hundredths of a second: each\n"
           "frame's start is rounded to the nearest 10 ms (halves up), so no frame is more than\n"
           "5 ms off and the loop keeps its length.\n"
           "\n"
           "Outputs are named after the input with the format's extension (pic.pi1 -> pic.png);\n"
           "inputs of one run that would share a name keep theirs (pic_pi1.png, pic_neo.png).\n"
           "Standard input (-) is written to standard output unless -o says otherwise.\n"
           "\n"
           "Floppy images (.st, .msa, .stx) and archives (.zip, .lzh, .lha) are read as folders: their\n"
           "pictures are written under a folder named after them (disk.msa -> disk/ART/PIC.png),\n"
           "an image or archive inside one is opened too. One file inside may unpack to 32 MiB, an\n"
           "archive's files together to 512 MiB; a name with \"..\" or an absolute path is refused.\n"
           "Exit status: 0 when no file failed, 1 when any did or a line of stdout was lost, 2 for a\n"
           "wrong command line.\n";
}

static int FormatOfWord(const std::string& word, OutputFormat* format)
{
    std::string w = word;
    for (char& c : w)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (w == "png") *format = OUTPUT_PNG;
    else if (w == "bmp") *format = OUTPUT_BMP;
    else if (w == "ppm") *format = OUTPUT_PPM;
    else if (w == "gif") *format = OUTPUT_GIF;
    else return 0;
    return 1;
}

int OutputFormatOfName(const std::string& path, OutputFormat* format)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return 0;
    return FormatOfWord(path.substr(dot + 1), format);
}

static int IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

// Short options that take a value; the others are flags. A cluster of
// short options ("-rf", "-fgif", "-j4") is split as getopt splits it: flags
// one by one until a letter that takes a value, which takes the rest of the
// cluster or else the next argument.
static const char kShortWithValue[] = "foj";
static const char kShortFlags[] = "hrqvV";

// Splits clusters of short options into one argument per option, each
// value its own argument. Returns 1, or 0 with *error.
static int SplitShortOptions(int argc, char** argv, std::vector<std::string>* out, std::string* error)
{
    int optionsEnd = 0;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (optionsEnd || arg.size() <= 2 || arg[0] != '-' || arg[1] == '-') {
            if (arg == "--") optionsEnd = 1;
            out->push_back(arg);
            continue;
        }
        for (size_t at = 1; at < arg.size(); at++) {
            char letter = arg[at];
            if (strchr(kShortWithValue, letter)) {
                out->push_back(std::string("-") + letter);
                if (at + 1 < arg.size()) out->push_back(arg.substr(at + 1));
                break;
            }
            if (!strchr(kShortFlags, letter))
                return *error = std::string("unknown option -") + letter + (at > 1 ? " in " + arg : ""), 0;
            out->push_back(std::string("-") + letter);
        }
    }
    return 1;
}

static void SetDefaults(ConvertOptions* o)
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
    o->version = 0;
    o->quiet = 0;
    o->verbose = 0;
    o->outDir.clear();
    o->outFile.clear();
    o->stdinName.clear();
    o->inputs.clear();
}

// The first of names that was given, or null.
static const char* FirstGiven(const std::set<std::string>& given, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (given.count(name)) return name;
    return nullptr;
}

// What options say together: the output (a folder, one file or standard
// output), standard input, and options that would do nothing in the mode
// the others choose. Returns 1, or 0 with *error.
static int CheckTogether(ConvertOptions* o, const std::set<std::string>& given, const std::string& output,
                         std::string* error)
{
    const char* idle = nullptr;
    if (o->quiet && o->verbose) return *error = "-q and -v ask for opposite things: give one of them", 0;
    if (o->list) {
        idle = FirstGiven(given, {"-o", "-f", "-r", "--force", "--zoom", "--aspect", "--colours", "--frames",
                                  "--seconds", "-j", "--info", "--unpack", "--name"});
        if (idle) return *error = std::string("--list converts nothing: leave out ") + idle, 0;
    }
    if (o->unpack) {
        idle = FirstGiven(given, {"-f", "--zoom", "--aspect", "--colours", "--frames", "--seconds", "--info",
                                  "--name"});
        if (idle) return *error = std::string("--unpack converts nothing: leave out ") + idle, 0;
    }
    if (o->info) {
        idle = FirstGiven(given, {"-o", "-f", "--force", "--zoom", "--aspect"});
        if (idle) return *error = std::string("--info writes nothing: leave out ") + idle, 0;
    }
    if (o->format != OUTPUT_GIF && !o->info) {
        idle = FirstGiven(given, {"--frames", "--seconds"});
        if (idle) return *error = std::string(idle) + " bounds an animated gif: add -f gif, or leave it out", 0;
    }

    // An input and an output file, "pixmoor-convert in.pi1 out.png".
    OutputFormat named = OUTPUT_PNG;
    if (!o->list && !o->unpack && !o->info && output.empty() && o->inputs.size() == 2 &&
        OutputFormatOfName(o->inputs[1], &named) && !IsFolder(o->inputs[1]) && o->inputs[0] != "-") {
        o->outFile = o->inputs[1];
        o->inputs.pop_back();
    } else if (output == "-") {
        o->outFile = "-";
    } else if (!output.empty() && !IsFolder(output) && OutputFormatOfName(output, &named)) {
        o->outFile = output;
    } else {
        o->outDir = output;
    }
    if (o->unpack && (o->outDir.empty() || !o->outFile.empty())) return *error = "--unpack needs -o DIR", 0;

    int fromStdin = 0;
    for (const std::string& input : o->inputs) fromStdin += input == "-";
    if (fromStdin && o->list) return *error = "--list reads disk images and archives by name, not standard input", 0;
    if (fromStdin && o->unpack) return *error = "--unpack reads files by name, not standard input", 0;
    if (fromStdin && o->inputs.size() > 1) return *error = "- (standard input) must be the only input", 0;
    if (fromStdin && o->stdinName.empty())
        return *error = "- needs --name NAME, the file's name, which tells its format (--name pic.pi1)", 0;
    if (!fromStdin && !o->stdinName.empty()) return *error = "--name names standard input: give - as the input", 0;
    // Standard input goes to standard output unless -o says otherwise.
    if (fromStdin && o->outFile.empty() && o->outDir.empty() && !o->info) o->outFile = "-";

    if (!o->outFile.empty()) {
        if (o->inputs.size() != 1 || (o->inputs[0] != "-" && IsFolder(o->inputs[0])))
            return *error = "-o " + o->outFile + " is one output file, for one input file: give -o a folder instead", 0;
        if (o->recursive) return *error = "-r walks folders; one output file takes one input file: leave out -r", 0;
        if (o->outFile != "-") {
            if (given.count("-f") && named != o->format)
                return *error = o->outFile + " names " + OutputExtension(named) + ", -f says " +
                                OutputExtension(o->format) + ": give one of them",
                       0;
            o->format = named;
        }
    }
    if (o->format == OUTPUT_BMP && (o->zoom != 1 || o->aspect))
        return *error = "--zoom and --aspect do not apply to bmp: it is the picture as Export to BMP writes it", 0;
    return 1;
}

int ParseConvertOptions(int argc, char** argv, ConvertOptions* o, std::string* error)
{
    SetDefaults(o);
    std::vector<std::string> args;
    if (!SplitShortOptions(argc, argv, &args, error)) return 0;
    std::set<std::string> given;
    std::string output;
    int optionsEnd = 0;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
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
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return 0;
            }
            *out = args[++i];
            return 1;
        };
        long number = 0;
        std::string v;
        // An option that takes no value refuses one ("--force=no" must not force).
        static const char* const kFlags[] = {"--help",  "--recursive", "--force",   "--aspect",
                                             "--info",  "--list",      "--progress", "--no-progress",
                                             "--unpack", "--quiet",    "--verbose", "--version"};
        for (const char* flag : kFlags)
            if (hasValue && name == flag) return *error = name + " takes no value", 0;
        // Long and short spellings are one option to the checks that follow.
        static const char* const kSpellings[][2] = {{"--format", "-f"}, {"--output", "-o"}, {"--recursive", "-r"},
                                                    {"--jobs", "-j"},   {"--colors", "--colours"},
                                                    {"--no-progress", "--progress"}};
        std::string canonical = name;
        for (const auto& spelling : kSpellings)
            if (name == spelling[0]) canonical = spelling[1];
        given.insert(canonical);
        if (name == "-h" || name == "--help") {
            o->help = 1;
        } else if (name == "-V" || name == "--version") {
            o->version = 1;
        } else if (name == "-q" || name == "--quiet") {
            o->quiet = 1;
        } else if (name == "-v" || name == "--verbose") {
            o->verbose = 1;
        } else if (name == "-f" || name == "--format") {
            if (!needValue(&v)) return 0;
            if (!FormatOfWord(v, &o->format)) return *error = "unknown format \"" + v + "\" (png, bmp, ppm or gif)", 0;
        } else if (name == "-o" || name == "--output") {
            if (!needValue(&output)) return 0;
            if (output.empty()) return *error = "-o needs a folder or a file name", 0;
        } else if (name == "--name") {
            if (!needValue(&o->stdinName)) return 0;
            if (o->stdinName.empty()) return *error = "--name needs a file name", 0;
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
    if (o->help || o->version) return 1;
    if (o->inputs.empty()) return *error = "no FILE or DIR given", 0;
    return CheckTogether(o, given, output, error);
}
