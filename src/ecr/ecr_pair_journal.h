#pragma once

#include "core/files/file_journal.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace brevane {

// The journal of one pair's change of names, kept in the pair's folder under a name of the
// program's own (".<ECR file's name>.<tag>.brevane-journal"), in checked blocks (JournalBlock).
// The first block names the pair and its tag before any file of the pair is made;
// the second, written before the first file changes its name, holds the marks of the new files
// and of the earlier files they replace.
struct EcrPairJournal {
    QString tag;
    QString ecrName;  // the final names, in the journal's folder
    QString piName;
    bool naming = false;  // the second block is there: both new files are complete
    FileMark newEcr;
    FileMark newPi;
    FileMark earlierEcr;
    FileMark earlierPi;

    QByteArray firstBlock() const;
    // The second block, to follow the bytes already in the journal.
    QByteArray namingBlock(const QByteArray& before) const;
    // The journal in these bytes; none when its first block is not whole and checked.
    static std::optional<EcrPairJournal> read(const QByteArray& bytes);
};

}  // namespace brevane
