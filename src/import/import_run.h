#pragma once

#include "core/db/database.h"
#include "import/cost_center_mapping.h"
#include "import/import_copy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace brevane {

// Choosing, checking and opening the other report file of an import, and the run of its
// copies. The windows of the wizard sit on top of these.

// True when both paths name one file: the same file under another path (a link, "..", another
// letter case of a name that is one file) included.
bool IsSameFile(const QString& a, const QString& b);

// The other file as the entry found it.
struct ImportFileCheck {
    enum Kind { Accepted, SameFile, OtherForm, Invalid, Held } kind = Invalid;
    QString formNumber;                  // OtherForm: the file's form number
    QString why;                         // Invalid: what the file holds that no report of ours does;
                                         // Held: that another program holds the file chosen
    std::unique_ptr<db::Database> file;  // Accepted: the file, open for reading only
};

// Checks the file that was chosen: not the open report file, a report file of this program
// holding form "2088", judged as Open judges a file (JudgeReportFile) before anything in it is
// read: whole by the engine's check of every page, every index against its rows and every field
// rule, with the tables every report holds, and nothing beside it that the engine would read with
// it (a file with a change never finished, or in SQLite's WAL journal mode, is to be opened in the
// program first). Only an accepted file stays open, on a connection of its own that cannot write.
ImportFileCheck CheckImportFile(const QString& path, const QString& currentPath);

// The file dialog of the import, up to the wizard: runs it (choose: the path chosen, empty when
// cancelled) until it names a file that can be imported, saying why each refused file cannot;
// a same-file or other-form refusal offers the dialog again. A file another program holds is
// said as held, naming it, and nothing more happens. An accepted file becomes the
// working state's ImportDatabase and ImportPath (a file opened by an earlier import is let go);
// true then.
bool ChooseImportFile(const std::function<QString()>& choose);

// The items of the worksheets that are live in both files (support tables left out), in item
// order.
QStringList WorksheetsLiveInBoth(db::Database& current, db::Database& other);

// The "No worksheets" and "No cost centers" refusals of the run; empty when it may start.
// Said through LogMessage.
bool ImportMayStart(const QStringList& items, const CostCenterMapping& mapping);

// Importing B-1 clears this file's statistics links, overrides and exclusions: the preparer
// is told and asked to go on (true) or not. True at once when B1 is not among the items.
bool ConfirmB1Import(const QStringList& items);

// What the run tells its windows: the worksheet starting (count done so far and its item), and
// a chance for the windows to paint after every row.
struct ImportRunSurroundings {
    std::function<void(int done, const QString& item)> progress;
    std::function<void()> yield;
};

// Copies the items, in order, from the working state's ImportDatabase under the "Import" log,
// recounts the cost centers into Master and shows the log when it holds a row. ImportRunning
// is True throughout and the main window takes no command meanwhile; whatever happens, both
// are put back and the log is ended. Answers what the copies left out. A failure the copies do
// not take in their stride (the log cannot be opened or written, say) stops the run, which says
// so and what was kept. Another program that holds the report or the file imported from stops
// the run, which says so once, naming that file and what was kept; the messages the log could
// not take are shown with it all the same.
ImportTally RunImport(const QStringList& items, const CostCenterMapping& mapping, const ImportRunSurroundings& around);

// The closing message of a run: how much of the other file was left out, and where each is
// named; or that nothing holding an amount was. Nothing for a run that stopped, which has said
// so and what it kept.
void SayImportFinished(const ImportTally& tally);

}  // namespace brevane
