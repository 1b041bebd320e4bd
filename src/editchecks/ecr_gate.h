#pragma once

#include <QString>

#include <functional>

namespace brevane {

// Whether an electronic cost report may be built from the open report file. The edit checks
// hand the gate the state of the report they read (markChecked, inside their transaction), and
// Calculate Entire CRF opens it on that state when the checks found no non-fatal error. Any
// change written to the report after the checks read it closes it again, so that no ECR is
// built from data the checks have not seen: one this program writes through its connection (a
// row typed, a cost-center change, a rebuild, an import, the provider information), and one
// another program writes, which is found whenever the gate is asked. A change written between
// the checks and the opening (while the calculation's outcome is on screen) keeps it from
// opening at all. The tables that the checks and the logs write themselves (Error, the
// registry Worksheets, the process logs "...ErrLog") are no change to the report.
class EcrGate {
public:
    // The edit checks have read the report: called inside their transaction, once every check
    // has read it. The mark replaces that of any earlier run.
    static void markChecked();
    // Opens the gate on the last edit checks' mark, unless anything was written to the report
    // since they read it (or the report open now is not the one they read). The mark is used
    // once; without one the gate stays closed. Should another program hold the file just now,
    // the next read that succeeds (isOpen) decides, without a wait here.
    static void open();
    // Save As has copied the report and not yet let it go: true when the gate is open on it and
    // nothing was written to it since the gate opened, by this program or another, so that the
    // copy holds exactly what the checks read. Asked once the copy is complete: a change that
    // another program wrote before the copy was read is found here, and closes the gate as
    // isOpen does. A report that cannot be asked now (held by another program) is not called
    // changed, but its copy is not offered either.
    static bool copiedAsChecked();
    // Save As has made its copy of the report the open one, on a connection of its own. When
    // copiedAsChecked said the copy holds what the checks read, the gate stays open on the copy
    // and watches it from the moment it was opened; otherwise it is closed (a cause found by
    // copiedAsChecked stays known).
    static void followCopy(bool asChecked);
    // Closes it and forgets the last checks' mark and why it closed before (a report opened or
    // closed, a calculation that failed or found a non-fatal error).
    static void close();
    // True while it is open; a change another program wrote to the report since it opened
    // closes it here (and tells setOnClosedByChange's function). Only a read that succeeds
    // says the report changed: when another program holds the file for the moment, the held
    // file's failure is thrown and the gate stays as it was; a file that cannot be read for any
    // other cause is not offered.
    static bool isOpen();
    // True when another program's change closed it (or kept it from opening), until it is
    // opened or closed again.
    static bool closedByOutsideChange();
    // Why a build is refused while the gate is closed: another program's change, or any other.
    static QString closedText();
    // The refusal of a build from a report another program changed since the edit checks.
    static QString changedOutsideText();

    // Told once each time a change closes the open gate (not when close() is called).
    static void setOnClosedByChange(std::function<void()> f);

    // While one lives, writes do not close the open gate: the calculation and the checks, whose
    // writes follow from data that any change would already have closed the gate on. A write
    // after the last checks' mark still keeps the gate from opening on that mark.
    class Quiet {
    public:
        Quiet();
        ~Quiet();
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;
    };
};

}  // namespace brevane
