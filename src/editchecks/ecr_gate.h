#pragma once

#include <functional>

namespace brevane {

// Whether an electronic cost report may be built from the open report file. Calculate Entire
// CRF opens the gate when its edit checks found no non-fatal error; from then on any change
// written to the report through its connection (a row typed, a cost-center change, a
// rebuild, an import, the provider information) closes it again, so that no ECR is built from
// data the checks have not seen. The tables that the checks and the logs write themselves
// (Error, the registry Worksheets, the process logs "...ErrLog") are no change to the report.
class EcrGate {
public:
    // Opens the gate on the open report file's connection.
    static void open();
    // Closes it (a report opened or closed, a calculation that failed or found a non-fatal error).
    static void close();
    static bool isOpen();

    // Told once each time a change closes the open gate (not when close() is called).
    static void setOnClosedByChange(std::function<void()> f);

    // While one lives, writes do not close the gate: the calculation and the checks, whose
    // writes follow from data that any change would already have closed the gate on.
    class Quiet {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };
};

}  // namespace brevane
