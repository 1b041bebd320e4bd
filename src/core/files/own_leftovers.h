#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace brevane {

// A whole file a killed run of the program left, and what it was made from.
struct Leftover {
    QString path;
    // The file it was made beside, whose name it was to take (Mercy.CRF for
    // .Mercy.CRF.Ab12Cd.compact).
    QString madeBeside;
    // The file it was copied from, where its journal names one (the report Save As copied); empty
    // otherwise.
    QString source;
};

// What a leftover holds, as those who know reports judge it: the file layer cannot tell.
enum class LeftoverVerdict {
    NoReport,    // a copy cut short, a print, a PDF, a report that is not whole: it goes
    ProvenCopy,  // a report proven a copy of the file it was made beside or of its source: it goes
    Report,      // a whole report that may be all there is of what it holds: it is kept in sight
    Unknown,     // it cannot be told now (a file is held, or cannot be read): it stays as it is
};

// Judges a leftover; why gets the cause of an Unknown. It may play back a journal of the
// leftover's own (only the program wrote it), and writes nothing else anywhere.
using LeftoverJudge = std::function<LeftoverVerdict(const Leftover& leftover, QString* why)>;

// A whole report kept where the preparer sees it: its new name, the file it was made beside and
// the report it was copied from (empty where its journal names none).
struct KeptReport {
    QString keptAs;
    QString madeBeside;
    QString source;
};

// A leftover that could not be judged now, and why: it stays, with its journal, for next time.
struct UnjudgedLeftover {
    QString path;
    QString madeBeside;
    QString why;
};

// What RemoveOwnLeftovers did with a folder's leftovers.
struct LeftoversDealtWith {
    QStringList removed;  // names of the files removed
    std::vector<KeptReport> kept;
    std::vector<UnjudgedLeftover> unjudged;
};

// Leftovers of this program's own that a killed run left in a folder: the files made beside a
// report, a print or a PDF (BesideFile) whose journals stand there, with the database engine's
// "-journal", "-wal" and "-shm" files of theirs. A file is dealt with only when its journal is
// whole, checked and held by no running copy of the program, and it is a regular file the run
// had not finished (the journal holds its name only) or one whose length and digest are those
// the journal recorded. Such a file is judged by what it holds (judge), however far its journal
// got: one that is no report, or a report proven a copy, is removed; any other whole report may
// be all there is of what it holds: it takes a name the preparer sees, beside the file it was made
// beside, "<name> (recovered <date it was written>).<extension>" (", 2", ", 3"... within the
// brackets when that name is taken), replacing nothing. One that cannot be judged now stays as it
// is, with its journal and what stands beside it, for the next time; so does one whose name holds
// a symbolic link, which is never followed, told as unjudged until the link goes. The journal goes
// once its file is dealt with. An empty journal that no running copy holds goes where no file of the name
// it would give stands: what a run killed between making a journal under its name and writing it
// leaves, on a disk that makes no file without a name (CreateFileHolding). Every other file stays
// exactly as it is, whatever its name.
LeftoversDealtWith RemoveOwnLeftovers(const QString& folder, const LeftoverJudge& judge);

// The name a report the program keeps instead of removing takes beside the file forName it was
// made for: "<name> (recovered <date>).<extension>", the nth (n > 1) with ", n" within the brackets.
QString RecoveredNameFor(const QString& forName, const QDate& written, int n);

// A folder of the program's own among the system's temporary files ("brevane-check-Ab12Cd"), where
// a report is copied only to be checked, and which goes with everything in it once the check is
// done. It is locked for as long as it lives, so that one a killed run left is told from one a
// running copy of the program is checking in (RemoveKilledCheckFolders).
class CheckFolder {
public:
    CheckFolder();
    ~CheckFolder();
    CheckFolder(const CheckFolder&) = delete;
    CheckFolder& operator=(const CheckFolder&) = delete;

    // False when it could not be made; why says why.
    bool isValid() const { return fd_ >= 0; }
    const QString& why() const { return why_; }
    QString filePath(const QString& name) const;

private:
    int fd_ = -1;
    QString path_, why_;
};

// Removes, with everything in them, the check folders (CheckFolder) of this user's that no running
// copy of the program holds: what runs killed during a check left among the system's temporary
// files. Their paths.
QStringList RemoveKilledCheckFolders();

}  // namespace brevane
