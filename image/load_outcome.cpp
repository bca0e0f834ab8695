// The report of the load in progress.
#include "image/load_outcome.h"

#include "image/display_image.h"
#include "image/platform.h"

const char kNoMemoryText[] = "Not enough memory to show this image";

struct LoadReportState {
    int open;
    LoadOutcome worst;
    const char* reason;
};

static LoadReportState report;

void BeginLoadReport()
{
    report.open = 1;
    report.worst = OUTCOME_SHOWN;
    report.reason = nullptr;
}

LoadOutcome ReportLoad(LoadOutcome outcome, const char* reason)
{
    if (!report.open) {
        // A ticker's message: no load waits for it.
        if (reason) SetStatusText(reason);
        return outcome;
    }
    if (outcome > report.worst) report.worst = outcome;
    if (reason) report.reason = reason;
    return outcome;
}

// The worse of outcome and what was reported, judged by the pixels.
static LoadOutcome JudgedOutcome(LoadOutcome outcome)
{
    if (report.open && report.worst > outcome) outcome = report.worst;
    if (outcome < OUTCOME_REFUSED && !displayImage.bits) outcome = OUTCOME_DAMAGED;
    return outcome;
}

LoadOutcome DecodeOutcome()
{
    return JudgedOutcome(OUTCOME_SHOWN);
}

LoadOutcome EndLoadReport(LoadOutcome decoded, const char** reason)
{
    LoadOutcome outcome = JudgedOutcome(decoded);
    *reason = report.open ? report.reason : nullptr;
    report.open = 0;
    return outcome;
}
