#pragma once

#include <QString>

#include <functional>

namespace brevane {

// Whether an electronic cost report may be built from the open report file. Calculate Entire
// CRF opens the gate when its edit checks found no non-fatal error; from then on any change
// written to the report through its connection (a row typed, a cost-center change, a
// rebuild, an import, the provider information) closes it again, so that no ECR is built from
// data the checks have not seen. The tables that the checks and the logs write themselves
// (Error, the registry Worksheets, the process logs "...ErrLog") are no change to the report.
// Whatever another program writes to the file closes it too: that is found whenever the gate
// is asked.
class EcrGate {
public:
    // Opens the gate on the open report file's connection.
    static void open();
    // Closes it (a report opened or closed, a calculation that failed or found a non-fatal error).
    static void close();
    // True while it is open; a change another program wrote to the report since it opened
    // closes it here (and tells setOnClosedByChange's function).
    static bool isOpen();
    // True when another program's change closed it, until it opens again.
    static bool closedByOutsideChange();
    // The refusal of a build from a report another program changed since the edit checks.
    static QString changedOutsideText();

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
