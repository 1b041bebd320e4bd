#pragma once

#include "core/file_lock.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace brevane {

// A new file under a hidden name of the program's own beside a file, ".<name>.<tag>.<kind>"
// (kind in small letters), locked and journaled: its journal (BesideFileJournal) names it and
// is on the disk before the file is made, records its length and digest once it is whole (as
// renameOver or renameToFree begins), and goes when the file has taken its name or has been
// removed, so that RemoveOwnLeftovers removes what a killed run left of it and nothing else.
// Let go before either, the file is removed.
class BesideFile final : public FileLock {
public:
    static std::unique_ptr<BesideFile> create(const QString& file, const QString& kind, QString* why = nullptr);
    ~BesideFile() override;

private:
    BesideFile(FileLock&& made, std::unique_ptr<FileLock> journal, QByteArray journalBytes);
    // The file is whole and about to take its name: the journal says so.
    void takingName() override;
    // The file has taken its name or is gone: its journal goes.
    void settled() override;

    std::unique_ptr<FileLock> journal_;  // until the file is settled
    QByteArray journalBytes_;
    bool journaledWhole_ = false;
};

}  // namespace brevane
