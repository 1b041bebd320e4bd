#pragma once

#include "core/files/file_journal.h"
#include "core/files/file_lock.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace brevane {

// A new file under a hidden name of the program's own beside a file, ".<name>.<tag>.<kind>"
// (kind in small letters), locked and journaled: its journal (BesideFileJournal) names it and
// is on the disk before the file is made, records its length and digest once it is whole (as
// renameOver or renameToFree begins), and goes when the file has taken its name or has been
// removed, so that RemoveOwnLeftovers deals with what a killed run left of it and nothing else.
// Let go before either, the file is removed.
class BesideFile final : public FileLock {
public:
    // source: the file it is to be a copy of, which its journal names (BesideFileJournal). Null,
    // with why and errno set to the cause, when it could not be made.
    static std::unique_ptr<BesideFile> create(const QString& file, const QString& kind, QString* why = nullptr,
                                              const QString& source = {});
    ~BesideFile() override;

    // Once whole, the file may be the only copy of what it holds (a report whose file is gone, a
    // new report, a Save As copy): its journal then reaches the disk before the file takes its
    // name, so that not even a power cut leaves such a file where no later run finds it.
    void setMayBeOnlyCopy(bool onlyCopy) { mayBeOnlyCopy_ = onlyCopy; }

    // The file's length and digest as its journal recorded them once it was whole, as it began
    // to take its name; none before. What is read from the file later can be compared with it.
    FileMark wholeMark() const { return whole_; }

private:
    BesideFile(FileLock&& made, std::unique_ptr<FileLock> journal, QByteArray journalBytes);
    // The file is whole and about to take its name: the journal says so.
    bool takingName(QString* why) override;
    // The file has taken its name or is gone: its journal goes.
    void settled() override;
    // The file is gone before it took its name: the database engine's files beside it (its
    // journal of a change of the copy, say) go too, which only its journal names as the program's.
    bool othersGone() override;

    bool mayBeOnlyCopy_ = false;
    std::unique_ptr<FileLock> journal_;  // until the file is settled
    QByteArray journalBytes_;
    bool journaledWhole_ = false;
    FileMark whole_;
};

}  // namespace brevane
