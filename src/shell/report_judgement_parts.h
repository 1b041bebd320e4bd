#pragma once

// What the files of a report file's judgement share among themselves: the facts' readers, the
// sentence of a change taken back, and the names the report as found is kept under. Not for use
// outside the judgement (shell/report_judgement.h is its face).

#include "shell/report_judgement.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace brevane {

// The bytes of the file at the path; none when it cannot be read.
std::optional<QByteArray> BytesOf(const QString& path);

// True when another program has the "-shm" index at the path open: every connection of the
// database engine that reads a file in WAL journal mode holds a shared lock on its byte 128 for as
// long as it has the index open.
bool IndexHeldByAnotherProgram(const QString& shm);

// True when the engine plays the journal the facts found beside the file back into it.
bool JournalPlayed(const FamilyFacts& f);

// How many rows of the judgement's table hold for the facts and the use: one, for any facts whose
// state they state (FactsFault empty).
int RulesHolding(const FamilyFacts& facts, JudgedFor use, bool takeBack);

// When the change the journal beside the file is of was begun, as a sentence says it: "on
// 2026-03-04 at 14:05".
QString JournalBegun(const FamilyFacts& f);

// The sentence of a ruling on the facts, for the use: what the verdict rests on told in the words
// of the facts, with whether the file stands whole without its journal (alone, aloneDamage) where
// that was checked.
QString RulingText(const Ruling& ruling, const FamilyFacts& facts, JudgedFor use, StandsAlone alone,
                   const QString& aloneDamage);

// What Open says once it has taken back a change that is not shown to be the report's own on a
// copy that took the name, keeping the file as found under the name keptAs, its journal beside it.
QString TakenBackText(const FileJudgement& judged, const QString& keptAs);

// The causes the steps meet, in the words of the sentences that name them: a file that could not
// be read; what the engine left beside a copy it put together; a file another program wrote while
// it was copied; every name the file as found may be kept under taken.
QString CouldNotBeReadCause(const QString& path);
QString LeftBesideTheCopyCause();
QString ChangedWhileCopiedCause(const QString& path);
QString EveryNameTakenCause();

// What Open says when the file as found and its journal could not be kept under names of their own
// (KeepAsFound), for the cause: the change was not taken back, and the step that mends it.
QString NotKeptAsFoundText(const QString& path, const QString& journal, const QString& cause);

// True when the names stand for one file (a second name, made by a link).
bool SameFile(const QString& a, const QString& b);

// The names an Open gave the report as found and its journal (keepAsFound): second names of the
// two files where their file system makes them, else copies, which are written beside under
// hidden names of the program's own and take those names only once whole, compared and synced.
// Until the checked copy has taken the report's name (kept), the report and its journal stand as
// they were found: should the take-back fail, the names given go again, and so do the copies not
// yet named, so that nothing of it is left.
class AsFoundNames {
public:
    AsFoundNames() = default;
    AsFoundNames(const AsFoundNames&) = delete;
    AsFoundNames& operator=(const AsFoundNames&) = delete;
    ~AsFoundNames();

    enum class Outcome { Given, Taken, NotWritten, Failed };
    // Gives what the file at from holds as found (asFound: the bytes the facts read of it) the
    // name to, replacing nothing. Taken: something stands there now; NotWritten: the name or a
    // copy could not be written (a full disk); Failed: why says why.
    Outcome give(const QString& from, const QByteArray* asFound, const QString& to, QString* why);
    // The name given last goes again, only while it is still the one given.
    void dropLast();
    // The checked copy has the report's name: what was given stays.
    void keep() { kept_ = true; }

private:
    struct Named {
        QString name, of;
        std::unique_ptr<BesideFile> copy;  // none: a second name of the file itself
    };
    std::vector<Named> named_;
    // Copies written but not yet named, by the file they copy: removed when let go.
    std::map<QString, std::unique_ptr<BesideFile>> hidden_;
    bool copies_ = false;
    bool kept_ = false;
};

// The name the file as found would be kept under now (KeepAsFound): the first that may take it and
// its journal; empty when every such name is taken.
QString AsFoundNameToKeep(const FamilyFacts& f);

// Keeps the file as found and its journal beside it under a name that says so (AsFoundNameFor),
// replacing nothing, the journal's first: the name; empty with why when none could be given
// (notWritten: a name or a copy could not be written), and then nothing given for it is left.
QString KeepAsFound(const FamilyFacts& f, AsFoundNames& names, QString* why, bool* notWritten);

}  // namespace brevane
