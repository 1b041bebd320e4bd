#pragma once

#include "core/files/write_failure.h"

#include <QString>

#include <exception>
#include <functional>

class QFileDevice;

namespace brevane {

// A failure of a command in words a preparer can act on: a read-only file or folder, a full
// disk, a file held by another program and a missing table are named as such; a write of the
// report that failed (the disk full or refusing it, the limit on a file's size reached) is said
// with what the preparer does about it (WriteFailureStep); a report file no longer at its path
// says where the report is (ReportLeftText); any other database refusal keeps the database's own
// sentence.
QString PlainFailureText(const std::exception& e);

// True when the database refused a write for a cause that lies outside what was written, so that
// no change to the entry can mend it: the disk full or failing, the file held by another program,
// read-only, moved or gone, damaged, or changed by another program (a trigger or field rule of
// its own). A broken rule of the table (a duplicate line, a value the field does not take) is no
// such cause.
bool IsOutsideWriteFailure(const std::exception& e);

// Why a write to a file failed, for a sentence that names the file: "the disk is full" when
// the disk, the user's share of it or the room a file may take ran out (a write cut short
// says nothing else), otherwise the system's own description. errorNumber is errno as the
// failed call left it. A write the program made itself: WriteFailureText.
QString FileWriteFailureText(const QFileDevice& file, int errorNumber);

// What is said when another program holds the report file longer than the program waits,
// whichever command met it: the database's one sentence for it (Database::heldFileText, which
// names the file and says that nothing was changed) under this title, Open's.
QString HeldFileTitle();
// True when the failure is another program holding the file.
bool IsHeldFile(const std::exception& e);
// Says it in a message box; the next command that meets a held file waits for it again.
void TellHeldFile(const QString& text);
// Says it when the failure is a held file; false, with nothing said, for any other failure.
bool TellIfHeldFile(const std::exception& e);

// Tells the preparer why a piece of work failed, the one way for every window and command: a
// file another program holds as such (TellHeldFile, under its own title), any other failure
// through `other`, given the failure in plain words (PlainFailureText).
void TellFailure(const std::exception& e, const std::function<void(const QString& why)>& other);
// The same, with any other failure said in a box under `title`: `lead`, then the plain words.
void TellFailure(const std::exception& e, const QString& title, const QString& lead = {});

// Tells the preparer that a change was made but what was to follow it failed: lead says both
// ("The cost center was deleted, but ..."), then the cause. A file another program holds is told
// as held, under its own title, without saying that nothing was changed (which is not so); any
// other failure in plain words under title.
void TellFailureAfterChange(const std::exception& e, const QString& lead, const QString& title);

// Why a change of the report failed, kept for the message that says so once the change has been
// undone (its log rows written after the undo survive it). That message says what is left of the
// report with ReportLeftText, so a report file no longer at its path is only named in why.
struct ChangeFailure {
    bool failed = false;
    QString why;        // the failure in plain words
    bool held = false;  // another program held the file
    explicit operator bool() const { return failed; }
    // Says it as TellFailure does: a held file as such, any other cause through `other`.
    // Nothing when the change did not fail.
    void tell(const std::function<void(const QString& why)>& other) const;
};
// Runs a change of the report that runs in a transaction of its own, so that a failure of any
// kind undoes all of it, and answers why it failed (nothing when it did not).
ChangeFailure TryChange(const std::function<void()>& change);

// What a change that failed, and was undone, left of the report, for its message: "the report
// file is <asItWas>" ("unchanged", "as it was before the calculation"). When the report's file is
// no longer at its path, it says where the report is and what puts it there again, one of:
// moved (the file is <asItWas> where it went, and Close writes it back, or beside a file that
// stands at the path now, when the folder takes it); deleted or replaced by another file (the
// report is <asItWas> only in the program, until Close writes it back, or beside that file, or,
// when its folder takes no file, until Save As writes it to another folder); its folder removed
// or the disk that holds it taken away (only in the program until Save As writes it to another
// folder).
QString ReportLeftText(const QString& asItWas);

// What became of the open report's file when no name the program can reach leads to it any more
// ("its file was deleted", "its file was deleted with its folder", "its file was replaced by
// another file", "the disk that held its file was taken away"); empty while one does.
QString ReportGoneCause();

// What giving up the open report loses while it exists only in the program, for the question that
// offers it: everything in it where no file holds it any more (deleted, replaced, its folder
// removed); where the disk that held its file was taken away, only what was entered since, for
// the file on that disk keeps what was written to it before.
QString ReportGivenUpLoss();

// Empty while the open report's file is at its path. Otherwise what a command that would write the
// report says, before it begins or when the write was refused: that nothing more can be written
// to the file, and where the report is (ReportLeftText, as it was last written).
QString ReportNotAtPathText();

// What a command that failed says: "The command could not be completed: " and the failure
// in plain words.
QString CommandFailureText(const QString& failure);

// A caught failure of any kind in plain words (PlainFailureText of an exception; a failure that is
// no exception is "An unexpected failure occurred.").
QString FailureText(std::exception_ptr failure);

// Tells the preparer, in plain words, of a failure that work where the window system calls the
// program did not handle itself.
void ReportFailure(std::exception_ptr failure);

// Runs a piece of work where the window system calls the program (a slot, a dialog's button, an
// event handler) and tells the preparer in plain words whatever failure the work did not handle
// itself, so that no failure crosses the window system's event loop and ends the program. The
// work is expected to leave the report file as it found it when it fails (its own transaction).
// False when it failed.
bool RunReportingFailure(const std::function<void()>& work);

}  // namespace brevane
