#pragma once
// The guard of a running firmware upload: while the upload runs, leaving the firmware page
// asks whether to abort it. The upload sets FUploadRunning for its duration and looks at
// FUploadAbort between its blocks; the page switch sets FUploadAbort when the user agrees.

namespace zef {

struct UploadGuard {
    bool FUploadRunning = false;
    bool FUploadAbort = false;

    // The upload starts: no abort asked yet.
    void begin()
    {
        FUploadRunning = true;
        FUploadAbort = false;
    }
    // The upload ended, whatever its outcome.
    void end() { FUploadRunning = false; }
    // The user chose to abort: the upload stops at its next look.
    void abort()
    {
        FUploadAbort = true;
        FUploadRunning = false;
    }
};

} // namespace zef
