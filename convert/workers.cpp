// The worker processes and the parent's collection of their outcomes.
#include "convert/workers.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <string>

enum { MAX_WORKERS = 256, RECORD_BYTES = PIPE_BUF };

// Shared between the parent and its workers.
struct WorkBoard {
    int next;                  // the next job to take
    int current[MAX_WORKERS];  // the job each worker holds, -1: none
};

// One outcome in the pipe. A record is at most PIPE_BUF bytes, so that
// the writes of several workers never interleave.
struct RecordHead {
    int32_t index;
    int32_t status;
    uint32_t length;         // of the text
    uint32_t warningLength;  // of the warning after it
};

// A worker's exit status when memory ran out.
enum { WORKER_OUT_OF_MEMORY = 4 };

static void OutOfMemory() { _exit(WORKER_OUT_OF_MEMORY); }

static int WriteRecord(int fd, int index, const ConvertOutcome& outcome)
{
    char record[RECORD_BYTES];
    RecordHead head = {index, outcome.status, 0, 0};
    size_t room = sizeof record - sizeof head;
    head.length = (uint32_t)(outcome.text.size() < room ? outcome.text.size() : room);
    room -= head.length;
    head.warningLength = (uint32_t)(outcome.warning.size() < room ? outcome.warning.size() : room);
    memcpy(record, &head, sizeof head);
    memcpy(record + sizeof head, outcome.text.data(), head.length);
    memcpy(record + sizeof head + head.length, outcome.warning.data(), head.warningLength);
    size_t total = sizeof head + head.length + head.warningLength;
    ssize_t n;
    do n = write(fd, record, total);
    while (n < 0 && errno == EINTR);
    return n == (ssize_t)total;
}

static void WorkerLoop(const ConvertOptions& options, const std::vector<ConvertJob>& jobs, WorkBoard* board,
                       int slot, int fd)
{
    signal(SIGPIPE, SIG_IGN);
    // Memory that runs out in the converter's own containers ends the
    // worker with a status that fails the file it held.
    std::set_new_handler(OutOfMemory);
    StartConverterCore();
    for (;;) {
        int index = __atomic_fetch_add(&board->next, 1, __ATOMIC_SEQ_CST);
        if (index >= (int)jobs.size()) break;
        __atomic_store_n(&board->current[slot], index, __ATOMIC_SEQ_CST);
        ConvertOutcome outcome = ConvertFile(options, jobs[(size_t)index]);
        if (!WriteRecord(fd, index, outcome)) _exit(3);
        __atomic_store_n(&board->current[slot], -1, __ATOMIC_SEQ_CST);
    }
    _exit(0);
}

static int ReadFully(int fd, void* buffer, size_t length)
{
    uint8_t* p = (uint8_t*)buffer;
    while (length > 0) {
        ssize_t n = read(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        p += n;
        length -= (size_t)n;
    }
    return 1;
}

struct Collection {
    std::vector<char> reported;
    size_t count;
    OutcomeArrived arrived;
    void* context;
};

static void Report(Collection* c, int index, const ConvertOutcome& outcome)
{
    if (index < 0 || (size_t)index >= c->reported.size() || c->reported[(size_t)index]) return;
    c->reported[(size_t)index] = 1;
    c->count++;
    c->arrived(index, outcome, c->context);
}

// Reads the records waiting in the pipe. Returns 0 at its end.
static int DrainRecords(int fd, Collection* c, int wait)
{
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, wait ? 100 : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return 1;
        RecordHead head;
        if (!ReadFully(fd, &head, sizeof head)) return 0;
        ConvertOutcome outcome;
        outcome.status = (ConvertStatus)head.status;
        outcome.text.resize(head.length);
        if (head.length && !ReadFully(fd, &outcome.text[0], head.length)) return 0;
        outcome.warning.resize(head.warningLength);
        if (head.warningLength && !ReadFully(fd, &outcome.warning[0], head.warningLength)) return 0;
        Report(c, head.index, outcome);
        wait = 0;
    }
}

static pid_t StartWorker(const ConvertOptions& options, const std::vector<ConvertJob>& jobs, WorkBoard* board,
                         int slot, int pipeEnds[2])
{
    board->current[slot] = -1;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        WorkerLoop(options, jobs, board, slot, pipeEnds[1]);
    }
    return pid;
}

int WorkersThatFit(int workers, uint64_t available)
{
    uint64_t fit = available / ((uint64_t)WORKER_MEMORY_MIB << 20);
    if (workers > 0 && (uint64_t)workers > fit) workers = (int)fit;
    return workers < 1 ? 1 : workers;
}

uint64_t AvailableMemory()
{
    FILE* f = fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[128];
    unsigned long long kib = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
    fclose(f);
    return (uint64_t)kib * 1024;
}

int RunConvertJobs(const ConvertOptions& options, const std::vector<ConvertJob>& jobs, int workers,
                   OutcomeArrived arrived, void* context)
{
    Collection c = {std::vector<char>(jobs.size(), 0), 0, arrived, context};
    if (jobs.empty()) return 1;
    if (workers > (int)jobs.size()) workers = (int)jobs.size();
    if (workers > MAX_WORKERS) workers = MAX_WORKERS;
    // Every worker may meet the largest picture at once: as many as the
    // free memory holds at their largest, so that a run of large pictures
    // slows down instead of running the machine out of memory.
    uint64_t available = AvailableMemory();
    if (available) workers = WorkersThatFit(workers, available);
    if (workers < 1) workers = 1;

    WorkBoard* board = (WorkBoard*)mmap(nullptr, sizeof(WorkBoard), PROT_READ | PROT_WRITE,
                                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int pipeEnds[2] = {-1, -1};
    if (board == MAP_FAILED || pipe(pipeEnds) != 0) {
        std::string why = std::string("cannot start a worker: ") + strerror(errno);
        for (size_t i = 0; i < jobs.size(); i++) Report(&c, (int)i, ConvertOutcome{CONVERT_FAILED, why, std::string()});
        if (board != MAP_FAILED) munmap(board, sizeof(WorkBoard));
        return 0;
    }
    board->next = 0;
    std::vector<pid_t> pids((size_t)workers, -1);
    int running = 0;
    for (int w = 0; w < workers; w++) {
        pids[(size_t)w] = StartWorker(options, jobs, board, w, pipeEnds);
        if (pids[(size_t)w] > 0) running++;
    }
    int ok = running > 0;

    while (running > 0 && c.count < jobs.size()) {
        DrainRecords(pipeEnds[0], &c, 1);
        arrived(-1, ConvertOutcome{CONVERT_DONE, std::string(), std::string()}, context);
        for (int w = 0; w < workers; w++) {
            pid_t pid = pids[(size_t)w];
            int status = 0;
            if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) continue;
            running--;
            pids[(size_t)w] = -1;
            // Its last records are in the pipe already: read them first.
            DrainRecords(pipeEnds[0], &c, 0);
            int held = __atomic_load_n(&board->current[w], __ATOMIC_SEQ_CST);
            if (held >= 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                std::string why = WIFSIGNALED(status)
                                      ? std::string("the converter crashed on it (") + strsignal(WTERMSIG(status)) + ")"
                                  : WEXITSTATUS(status) == WORKER_OUT_OF_MEMORY
                                      ? std::string("out of memory while converting it")
                                      : "the converter's worker ended on it with status " +
                                            std::to_string(WEXITSTATUS(status));
                Report(&c, held, ConvertOutcome{CONVERT_FAILED, why, std::string()});
            }
            if (__atomic_load_n(&board->next, __ATOMIC_SEQ_CST) < (int)jobs.size()) {
                pids[(size_t)w] = StartWorker(options, jobs, board, w, pipeEnds);
                if (pids[(size_t)w] > 0) running++;
            }
        }
    }
    // Every job is reported: the workers find the counter past the end.
    for (pid_t pid : pids)
        if (pid > 0) waitpid(pid, nullptr, 0);
    close(pipeEnds[1]);
    DrainRecords(pipeEnds[0], &c, 0);
    close(pipeEnds[0]);
    for (size_t i = 0; i < jobs.size(); i++)
        if (!c.reported[i]) Report(&c, (int)i, ConvertOutcome{CONVERT_FAILED, "lost when its worker ended", std::string()});
    munmap(board, sizeof(WorkBoard));
    return ok;
}
