// What became of a load: the outcome a decoder returns and the one reason
// it gives. A decoder names a reason here instead of writing to any status
// bar; the loader hands outcome and reason back in its result, and only the
// window turns them into status text.
#pragma once

// ORDER: from best to worst; a decode that reports two outcomes ends with
// the worse.
enum LoadOutcome {
    OUTCOME_SHOWN,      // the picture is shown whole
    OUTCOME_CUT_SHORT,  // shown, but part of it is missing or left blank
    OUTCOME_REFUSED,    // not a picture the loader shows: nothing changed
    OUTCOME_DAMAGED,    // a decoder was called and found no picture to show
    OUTCOME_NO_MEMORY,  // a block the picture needs could not be had
};

// The reason given whenever a picture's memory cannot be had.
extern const char kNoMemoryText[];

// The loader opens a report before it calls a decoder and closes it after.
void BeginLoadReport();
// Notes outcome and reason (a text that outlives the load, or null) for
// the load in progress: the worse outcome and the latest reason stay.
// Outside a load the reason goes to the status bar at once. Returns
// outcome, so that a decoder may return what it reports.
LoadOutcome ReportLoad(LoadOutcome outcome, const char* reason);
// What the decode reported, once the decoder returned decoded: a picture
// with pixels is shown (or cut short, when reported so), one without them
// is damaged unless memory ran out. Ends the report; *reason gets its text.
LoadOutcome EndLoadReport(LoadOutcome decoded, const char** reason);
// The outcome a decoder returns as it leaves: what it reported so far, and
// whether the display image has its pixels.
LoadOutcome DecodeOutcome();
