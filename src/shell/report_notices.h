#pragma once

#include "core/files/file_journal.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace brevane {

class FileLock;

// A notice Open owes the preparer of what it did to a report's family (a change cut short taken
// back, a journal that put nothing back removed, a report put back into one file), kept on the disk
// beside the report from before the last trace of what it tells goes until the preparer has been
// told: Open ended in between (while it removes what an earlier run left in the folder, say) leaves
// it to the next Open of that report, which tells it. It is a file of the program's own beside the
// report (".Mercy.CRF.Ab12Cd.notice"), named first by its journal, as every such file is, and whole
// from the moment it has its name; until that report's next Open the look for what killed runs
// left passes it by, unsaid, and once that report is gone it goes with the rest.
// A notice tells of one file: the report as Open leaves it under its name (the copy Open put
// together, as it takes the name). It records what tells that file from every other that may come
// to stand there: the report's mark, which every change the program writes renews and every copy it
// makes (Save As, New, Close's compaction) gets afresh, so that no two reports the program made and
// no two states of one that it wrote share it; and, of a report made by an earlier version, which
// bears no mark, the file's number on its disk. Where another file stands under the name (a report
// New or Save As put there, another report copied over it by hand), the notice is nothing to tell,
// and goes unsaid.
class OwedNotice {
public:
    // Let go, it stays owed on the disk, unless it has been told.
    ~OwedNotice();
    OwedNotice(const OwedNotice&) = delete;
    OwedNotice& operator=(const OwedNotice&) = delete;

    // Keeps the notice Open is to give of the report at path, with its title; journal: the report's
    // journal it tells of, about to go (empty: none); copy: Open's checked copy that is about to
    // take the report's name, which what the notice tells waits for (empty: none). Null when it
    // could not be written (a full disk, a disk that refused it: the system's error number in
    // error), and nothing of it is left: what it was to tell is not done.
    static std::shared_ptr<OwedNotice> keep(const QString& path, const QString& title, const QString& text,
                                            const QString& journal = {}, const QString& copy = {},
                                            int* error = nullptr);
    // The notices earlier Opens of the report at path kept and never told (they were ended first),
    // held so that no other run takes them meanwhile, in the order of their names. One that is not
    // whole, or that another running copy of the program holds, is none; one that tells what never
    // came to pass (its copy still stands under its own name, or it was settled so and could not be
    // removed) or of another file than the one under the name now goes, unsaid. One whose report
    // cannot be read now stays for a later look.
    static std::vector<std::shared_ptr<OwedNotice>> owed(const QString& path);
    // The notices owed of the report at path go, unsaid: New or Save As has just put another file
    // under that name, of which they tell nothing.
    static void settleAllOf(const QString& path);

    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    // The report's journal the notice tells of, and whether it stood as it was then when the
    // notice was found owed: a kill came before it went, and the notice tells what became of it.
    const QString& journal() const { return journal_; }
    bool journalStands() const { return journalStands_; }

    // The report it tells of stands under its name as another file now, one that is the same
    // report given the mark of this version (Open gives a report of an earlier version one by a
    // copy that takes its name): the notice tells of that file too. A notice that cannot say so
    // (the disk refused the write) goes unsaid once that file is all that stands there.
    void alsoOf(const QString& path);

    // It is owed no more: told, or (told false) what it tells did not come to pass. It goes, its
    // journal last; one that cannot be removed keeps its journal, so that the next Open, New or
    // Save As in the folder finds it: told, it is told again by the report's next Open rather than
    // left unsaid; of what did not come to pass, it says so itself, so that the next look removes it
    // unsaid.
    void settle(bool told = true);

private:
    OwedNotice() = default;

    std::unique_ptr<FileLock> file_, journalFile_;
    QString path_;  // the notice's own file
    QByteArray bytes_;  // what it holds, which every block added to it follows
    QString title_, text_, journal_;
    bool journalStands_ = false;
};

// The notices an Open gives (OwedNotice), which are settled when the last copy of the OpenResult
// that carries them goes: its caller shows the notice before it lets the result go.
class NoticesGiven {
public:
    explicit NoticesGiven(std::vector<std::shared_ptr<OwedNotice>> notices) : notices_(std::move(notices)) {}
    ~NoticesGiven();
    NoticesGiven(const NoticesGiven&) = delete;
    NoticesGiven& operator=(const NoticesGiven&) = delete;

private:
    std::vector<std::shared_ptr<OwedNotice>> notices_;
};

// True when the file at the path is, by its name (".<name>.<tag>.notice"), a notice Open keeps
// beside a report (OwedNotice).
bool IsOpensNotice(const QString& path);

// What the notice at path is to the report it was kept beside, as a look at the folder's leftovers
// finds it (with its journal held): owed of the file under the report's name, which its report's
// next Open tells; nothing to tell (not whole, of what never came to pass, or of another file than
// the one under the name), which goes; or not to be told now (the report cannot be read).
enum class NoticeStanding { Owed, Void, Unknown };
NoticeStanding StandingOfNotice(const QString& path, const QString& report);

}  // namespace brevane
