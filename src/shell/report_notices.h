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
    // whole, or that another running copy of the program holds, is none; one whose copy still
    // stands under its own name tells what never came to pass (the copy did not take the report's
    // name), and goes.
    static std::vector<std::shared_ptr<OwedNotice>> owed(const QString& path);

    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    // The report's journal the notice tells of, and whether it stood as it was then when the
    // notice was found owed: a kill came before it went, and the notice tells what became of it.
    const QString& journal() const { return journal_; }
    bool journalStands() const { return journalStands_; }

    // It is owed no more: told, or (told false) what it tells did not come to pass. It goes, its
    // journal last; a notice told that cannot be removed keeps its journal, so that the next Open
    // tells it again rather than leave a file that nothing names.
    void settle(bool told = true);

private:
    OwedNotice() = default;

    std::unique_ptr<FileLock> file_, journalFile_;
    QString path_;  // the notice's own file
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

}  // namespace brevane
