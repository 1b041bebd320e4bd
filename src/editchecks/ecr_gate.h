#pragma once

#include <QString>

#include <functional>

namespace brevane {

struct FileMark;

// Whether an electronic cost report may be built from the open report file. The edit checks
// hand the gate the state of the report they read (markChecked, inside their transaction), and
// Calculate Entire CRF opens it on that state when the checks found no non-fatal error. Any
// change written to the report after the checks read it closes it again, so that no ECR is
// built from data the checks have not seen: one this program writes through its connection (a
// row typed, a cost-center change, a rebuild, an import, the provider information), and one
// another program writes, which is found whenever the gate is asked. A change written between
// the checks and the opening (while the calculation's outcome is on screen) keeps it from
// opening at all; a change that was undone (its transaction rolled back) is none. The tables
// that the checks and the logs write themselves (Error, the registry Worksheets, the process
// logs "...ErrLog") are no change to the report.
//
// The gate belongs to the connection of the open report: it watches the rows written through
// that connection and goes with it. A report opened again, or reached through another
// connection, starts with the gate closed; Save As carries it to its copy (followCopy).
class EcrGate {
public:
    // Where the gate of the open report stands.
    enum class State {
        NotCalculated,   // no Calculate Entire CRF has opened it for the report as it is open now
        ErrorsFound,     // the last Calculate Entire CRF's checks found a non-fatal error
        Deciding,        // to open on the checks' mark at the next read of the file that succeeds
        Open,
        ChangedHere,     // closed by a change written through this program
        ChangedOutside,  // closed, or kept from opening, by a change another program wrote
        Unreadable,      // the file could not be read to tell whether it changed
    };

    // The edit checks have read the report and found that worst finding (0 none to 3 non-fatal
    // error): called inside their transaction, once every check has read it. The mark replaces
    // that of any earlier run.
    static void markChecked(int severity = 0);
    // Opens the gate on the last edit checks' mark, unless they found a non-fatal error or
    // anything was written to the report since they read it (or the report open now is not the
    // one they read). The mark is used once; without one the gate stays closed. Should another
    // program hold the file just now, the next read that succeeds (isOpen) decides, without a
    // wait here.
    static void open();
    // Closes it and forgets the last checks' mark and why it closed before (a report opened or
    // closed, its file moved).
    static void close();
    // True while it is open; a change another program wrote to the report since it opened
    // closes it here (and tells setOnClosedByChange's function). Only a read that succeeds
    // says the report changed: when another program holds the file for the moment, the held
    // file's failure is thrown and the gate stays as it was; a file that cannot be read for any
    // other cause is not offered.
    static bool isOpen();
    // Where it stands now, as the last look found it (nothing is read).
    static State state();
    // True when another program's change closed it (or kept it from opening), until it is
    // opened or closed again.
    static bool closedByOutsideChange();
    // Why a build is refused while the gate is closed, in a sentence for each closed state;
    // empty while it is open. A report whose file left its path while it was open (moved or
    // deleted) says that first (reportLeftFileText), then why the gate is closed.
    static QString closedText();
    // Empty while the open report's file is at its path. Otherwise why no ECR file can be built
    // from it now, whether or not the gate is open: where the report is, and that a build waits
    // until it is on disk again. Nothing can be written to the file meanwhile, so no other step
    // (a calculation, the build's own log) could help first.
    static QString reportLeftFileText();
    // The refusal of a build from a report another program changed since the edit checks.
    static QString changedOutsideText();

    // What Save As carries from the report it copied to the copy: where the gate stands for the
    // copy, and what the checks read.
    struct Carried {
        State state = State::NotCalculated;
        QString shape;
    };
    // Asked of the report copied from once the copy is complete, while the report is still
    // open: Open when the gate is open on it and nothing was written to it since, by this
    // program or another, so that the copy holds what the checks read. A change that another
    // program wrote before the copy was read is found here, and closes the gate as isOpen does.
    // A report that cannot be asked now (held by another program) is not called changed, but
    // its copy is not offered.
    static Carried carriedToCopy();
    // Save As has made its copy, whose file was `made` when the copy was written, the open
    // report on a connection of its own. The gate stays open on the copy only when it was
    // carried open and the copy's file is still as it was made (nothing written to it between
    // its making and its opening, under its hidden name or its own); from then on it watches
    // the copy. Otherwise it stands closed for the copy as it was carried, or as changed by
    // another program.
    static void followCopy(const Carried& carried, const FileMark& made);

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
