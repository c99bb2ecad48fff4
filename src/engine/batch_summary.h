#pragma once
// What the view is told once at the very end of every batch, whichever way it ended.

struct BatchSummary
{
    enum class End {
        Finished,  // every file went through its commands
        Cancelled, // the user cancelled (or the window closed) during the batch
        Stopped,   // the batch could not go on (an error inside the worker)
    };

    End end = End::Stopped;
    int files = 0;     // files in the batch
    int converted = 0; // files whose every step succeeded
    // Files with a failed step; after a stop, also the files the batch never reached.
    int failed = 0;
    // After a cancel: the file the cancel interrupted and the files never begun.
    int cancelled = 0;
    // After a cancel: the files that waited to follow the batch and were dropped with it
    // (counted in `cancelled` as well, not in `files`).
    int forgotten = 0;
};
