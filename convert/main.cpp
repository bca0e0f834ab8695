// pixmoor-convert: Pixmoor's core as a command-line converter. Reads every
// format the program reads, through its loader and decoders, and writes
// PNG, BMP, PPM or (with cycles and animations played) GIF files.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "convert/container_list.h"
#include "convert/convert_file.h"
#include "convert/jobs.h"
#include "convert/options.h"
#include "convert/unpack_files.h"
#include "convert/workers.h"
#include "res/version.h"

namespace {

struct RunState {
    const ConvertOptions* options;
    const std::vector<ConvertJob>* jobs;
    std::vector<ConvertOutcome> outcomes;
    std::vector<char> arrived;
    size_t printed;  // outcomes before this one have been printed, in job order
    size_t arrivedCount;
    int converted, refused, failed, namedRefused;
    int outputLost;  // 1: a line of stdout could not be written
    int progress;  // 1: a progress bar is on stderr
    int barShown;
    double lastBar;
    std::string stdinPath;   // the file standard input was saved to, or empty
    std::string stdinLabel;  // what messages call it: the --name given
    std::string stdoutPath;  // the file written for standard output, or empty
};

// The name messages give an input or output.
std::string Shown(const RunState* run, const std::string& path)
{
    if (!run->stdinPath.empty() && path == run->stdinPath) return run->stdinLabel;
    if (!run->stdoutPath.empty() && path == run->stdoutPath) return "standard output";
    return path;
}

double Seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

void ClearBar(RunState* run)
{
    if (run->barShown) fputs("\r\033[K", stderr);
    run->barShown = 0;
}

void DrawBar(RunState* run)
{
    size_t total = run->jobs->size(), done = run->arrivedCount;
    enum { WIDTH = 40 };
    int filled = total ? (int)(WIDTH * done / total) : WIDTH;
    char bar[WIDTH + 1];
    for (int i = 0; i < WIDTH; i++) bar[i] = i < filled ? '#' : '.';
    bar[WIDTH] = 0;
    fprintf(stderr, "\r[%s] %zu/%zu", bar, done, total);
    fflush(stderr);
    run->barShown = 1;
    run->lastBar = Seconds();
}

// A message line for stderr: the file's name and the text with every
// control byte (a newline, an escape sequence) and every byte that is not
// UTF-8 written as \xHH, and a backslash as \\, so one file is one line.
void PrintMessage(RunState* run, const std::string& name, const char* what, const std::string& text)
{
    ClearBar(run);
    std::string shownText = text;
    if (!run->stdoutPath.empty()) {
        size_t at = shownText.find(run->stdoutPath);
        if (at != std::string::npos) shownText.replace(at, run->stdoutPath.size(), "standard output");
    }
    fprintf(stderr, "pixmoor-convert: %s: %s: %s\n", EscapeForMessage(Shown(run, name)).c_str(), what,
            EscapeForMessage(shownText).c_str());
}

void PrintOutcome(RunState* run, size_t index)
{
    const ConvertJob& job = (*run->jobs)[index];
    const ConvertOutcome& outcome = run->outcomes[index];
    switch (outcome.status) {
    case CONVERT_DONE:
        run->converted++;
        if (!outcome.warning.empty() && !run->options->quiet) PrintMessage(run, job.input, "warning", outcome.warning);
        if (run->options->info && printf("%s\n", InfoLine(Shown(run, job.input), outcome.text).c_str()) < 0)
            run->outputLost = 1;
        if (run->options->verbose && !run->options->info) {
            ClearBar(run);
            fprintf(stderr, "pixmoor-convert: %s -> %s\n", EscapeForMessage(Shown(run, job.input)).c_str(),
                    EscapeForMessage(Shown(run, job.output)).c_str());
        }
        break;
    case CONVERT_REFUSED:
        run->refused++;
        if (job.named) run->namedRefused++;
        // A file found in a folder that is no picture is no error; -q keeps
        // it quiet.
        if (job.named || !run->options->quiet) PrintMessage(run, job.input, "refused", outcome.text);
        break;
    default:
        run->failed++;
        PrintMessage(run, job.input, "failed", outcome.text);
        break;
    }
}

void Arrived(int index, const ConvertOutcome& outcome, void* context)
{
    RunState* run = (RunState*)context;
    if (index >= 0) {
        run->outcomes[(size_t)index] = outcome;
        run->arrived[(size_t)index] = 1;
        run->arrivedCount++;
        while (run->printed < run->arrived.size() && run->arrived[run->printed]) PrintOutcome(run, run->printed++);
    }
    if (run->progress && (Seconds() - run->lastBar > 0.1 || run->arrivedCount == run->jobs->size())) DrawBar(run);
}

// A standard stream that is closed at the start gets a file of its own in
// its place: otherwise the first file or pipe opened would take its number
// and receive its lines. stdout gets one that cannot be written, so that
// lines meant for it are known to be lost.
void KeepStandardStreamsApart()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int opened = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

// The folder for the run's own files (standard input, standard output).
std::string TemporaryFolder(std::string* error)
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pixmoor-convert-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) return *error = std::string("cannot make a temporary folder: ") + strerror(errno), "";
    return name.data();
}

// Copies all of fd to a new file at path. Returns 1, or 0 with *error.
int CopyToFile(int fd, const std::string& path, std::string* error)
{
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) return *error = strerror(errno), 0;
    char block[65536];
    int ok = 1;
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = std::string("cannot read standard input: ") + strerror(errno), ok = 0;
            break;
        }
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            ssize_t n = write(out, block + done, (size_t)(got - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                *error = std::string("cannot keep standard input: ") + strerror(errno), ok = 0;
                break;
            }
            done += n;
        }
        if (!ok) break;
    }
    if (close(out) != 0 && ok) *error = std::string("cannot keep standard input: ") + strerror(errno), ok = 0;
    return ok;
}

// Writes the whole file at path to standard output. Returns 1, or 0 with *error.
int CopyFileToStdout(const std::string& path, std::string* error)
{
    FILE* in = fopen(path.c_str(), "rb");
    if (!in) return *error = strerror(errno), 0;
    char block[65536];
    size_t got;
    int ok = 1;
    while (ok && (got = fread(block, 1, sizeof block, in)) > 0)
        if (fwrite(block, 1, got, stdout) != got) ok = 0;
    if (ferror(in)) ok = 0;
    fclose(in);
    if (fflush(stdout) != 0) ok = 0;
    if (!ok) *error = std::string("cannot write the picture to standard output: ") + strerror(errno ? errno : EIO);
    return ok;
}

// The last part of a path ("pic.pi1" of "art/pic.pi1").
std::string LastPart(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder named on the command line that holds folders and no file: it
// is converted only with -r, which the user is told.
int HoldsOnlyFolders(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (!dir) return 0;
    int folders = 0, others = 0;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        if (stat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folders++;
        else others++;
    }
    closedir(dir);
    return folders > 0 && others == 0;
}

// Flushes and closes stdout. Returns 1 when nothing written to it was lost.
int CloseStdout()
{
    int ok = !ferror(stdout);
    if (fclose(stdout) != 0) ok = 0;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    KeepStandardStreamsApart();
    // Every file takes and gives back the same few hundred KiB (zlib's
    // state, the rows, a Spectrum picture's RGB): kept by malloc instead of
    // returned to the kernel after each file, they cost no page faults the
    // next time.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    ConvertOptions options;
    std::string error;
    if (!ParseConvertOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "pixmoor-convert: %s\nTry pixmoor-convert --help.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        fputs(ConvertUsage(), stdout);
        if (CloseStdout()) return 0;
        fprintf(stderr, "pixmoor-convert: cannot write the help text: %s\n", strerror(errno));
        return 1;
    }
    if (options.version) {
        printf("pixmoor-convert %s\n", PIXMOOR_VERSION);
        if (CloseStdout()) return 0;
        fprintf(stderr, "pixmoor-convert: cannot write the version: %s\n", strerror(errno));
        return 1;
    }
    if (options.list) {
        int whole = 1;
        for (const std::string& input : options.inputs) whole = PrintContainerList(input, stdout) && whole;
        if (fflush(stdout) != 0 || ferror(stdout)) {
            fprintf(stderr, "pixmoor-convert: cannot write the list\n");
            return 1;
        }
        return whole ? 0 : 1;
    }
    if (options.unpack) return UnpackFiles(options);
    if (options.outFile == "-" && isatty(1)) {
        fprintf(stderr, "pixmoor-convert: will not write a picture to a terminal: redirect standard output, or "
                        "give -o\nTry pixmoor-convert --help.\n");
        return 2;
    }

    RunState run = {};
    std::string temporary;
    if (options.inputs[0] == "-" || options.outFile == "-") {
        temporary = TemporaryFolder(&error);
        if (temporary.empty()) {
            fprintf(stderr, "pixmoor-convert: %s\n", error.c_str());
            return 1;
        }
    }
    if (options.inputs[0] == "-") {
        std::string name = LastPart(options.stdinName);
        if (name.empty() || name == "." || name == "..") name = "input";
        run.stdinPath = temporary + "/" + name;
        run.stdinLabel = options.stdinName;
        if (!CopyToFile(0, run.stdinPath, &error)) {
            fprintf(stderr, "pixmoor-convert: %s\n", error.c_str());
            unlink(run.stdinPath.c_str());
            rmdir(temporary.c_str());
            return 1;
        }
        options.inputs[0] = run.stdinPath;
    }
    std::vector<ConvertJob> jobs;
    if (!options.outFile.empty()) {
        // One input to one output file: the job as the input alone would
        // have it, with the output named.
        ConvertOptions one = options;
        one.outDir.clear();
        CollectConvertJobs(one, &jobs);
        if (jobs.size() > 1) {
            fprintf(stderr, "pixmoor-convert: %s holds %zu files: give -o a folder for them\n",
                    EscapeForMessage(Shown(&run, options.inputs[0])).c_str(), jobs.size());
            return 2;
        }
        if (options.outFile == "-") run.stdoutPath = temporary + "/picture." + OutputExtension(options.format);
        for (ConvertJob& job : jobs) job.output = options.outFile == "-" ? run.stdoutPath : options.outFile;
    } else {
        CollectConvertJobs(options, &jobs);
    }
    if (!options.recursive)
        for (const std::string& input : options.inputs)
            if (HoldsOnlyFolders(input))
                fprintf(stderr, "pixmoor-convert: %s: holds only folders: add -r to convert the files in them\n",
                        EscapeForMessage(input).c_str());

    run.options = &options;
    run.jobs = &jobs;
    run.outcomes.resize(jobs.size());
    run.arrived.assign(jobs.size(), 0);
    // A bar is worth it past a few files, and only where someone watches.
    run.progress = options.progress == 1 || (options.progress == -1 && isatty(2) && jobs.size() > 8);
    RunConvertJobs(options, jobs, options.jobs, Arrived, &run);
    if (!run.stdoutPath.empty() && run.converted == 1 && !CopyFileToStdout(run.stdoutPath, &error)) {
        fprintf(stderr, "pixmoor-convert: %s\n", error.c_str());
        run.failed++;
    }
    if (!run.stdinPath.empty()) unlink(run.stdinPath.c_str());
    if (!run.stdoutPath.empty()) unlink(run.stdoutPath.c_str());
    if (!temporary.empty()) rmdir(temporary.c_str());
    int saved = errno;
    if (!CloseStdout()) run.outputLost = 1, saved = errno;
    ClearBar(&run);
    if (run.outputLost)
        fprintf(stderr, "pixmoor-convert: lines of the standard output were lost: %s\n",
                saved ? strerror(saved) : "write error");
    if (!options.quiet)
        fprintf(stderr, "pixmoor-convert: %d %s, %d refused, %d failed\n", run.converted,
                options.info ? "described" : "converted", run.refused, run.failed);
    return run.failed > 0 || run.namedRefused > 0 || run.outputLost ? 1 : 0;
}
