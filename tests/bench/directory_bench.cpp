// The directory functions' loop without Windows: every file of a directory
// loaded by the program's loader and written as a .bmp, on the host window
// seam (plain memory for the DIB, no window, no paint). Set beside the
// same directory under Wine (pixmoor_directory_bench.exe), it shows what the
// Windows layer costs.
//   pixmoor_directory_bench DIRECTORY OUTPUT_DIRECTORY [ROUNDS]
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "image/file_reader.h"
#include "app/load_image_file.h"
#include "image/platform_host.h"
#include "render/bmp_writer.h"
#include "tools/process_directory.h"

namespace {

double Seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + 1e-9 * (double)now.tv_nsec;
}

// The regular files of folder in the order the file system lists them.
std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        struct stat info;
        std::string path = folder + "/" + entry->d_name;
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

void Report(const char* what, size_t files, double seconds)
{
    printf("%-28s %6zu files %8.3f s %9.1f files/s %7.3f ms/file\n", what, files, seconds,
           seconds > 0 ? (double)files / seconds : 0.0, files ? 1000.0 * seconds / (double)files : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s DIRECTORY OUTPUT_DIRECTORY [ROUNDS]\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1], output = argv[2];
    int rounds = argc > 3 ? atoi(argv[3]) : 3;
    ResetHostWindow();
    memset(&appState, 0, sizeof appState);
    SetDefaultSettings();
    appState.cyclingAllowed = 0;  // as during the speed test
    std::vector<std::string> names = ListFiles(folder);
    printf("directory %s: %zu files\n", folder.c_str(), names.size());

    for (int round = 1; round <= rounds; round++) {
        double start = Seconds();
        size_t bytes = 0;
        for (const std::string& name : names) {
            uint8_t* data = nullptr;
            uint32_t size = 0;
            if (ReadWholeFile((folder + "/" + name).c_str(), &data, &size)) {
                bytes += size;
                free(data);
            }
        }
        Report("reading the files alone", names.size(), Seconds() - start);

        start = Seconds();
        size_t loaded = 0;
        for (const std::string& name : names) {
            std::string path = folder + "/" + name;
            loaded += LoadImageFile(&path[0]) ? 1 : 0;
        }
        Report("load (speed test loop)", names.size(), Seconds() - start);

        start = Seconds();
        size_t written = 0;
        for (const std::string& name : names) {
            std::string path = folder + "/" + name;
            if (!LoadImageFile(&path[0])) continue;
            char bmp[300];
            if (BatchOutputName(name.c_str(), bmp, sizeof bmp) && WriteBmpFile((output + "/" + bmp).c_str())) written++;
        }
        Report("load and .bmp (batch loop)", names.size(), Seconds() - start);
        printf("  %zu of %zu files loaded, %zu .bmp written, %zu bytes read\n", loaded, names.size(), written, bytes);
    }
    ResetHostWindow();
    return 0;
}
