#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace brevane {

// What a file was when a journal wrote it down: its length and the SHA-256 digest of its first
// and last 64 KB (the whole of a smaller file). A print-image file runs to hundreds of
// megabytes; its end holds the seal, which is the digest of all of it.
struct FileMark {
    qint64 size = -1;   // -1: no file stood there
    QByteArray digest;  // hexadecimal digits, "-" when the file could not be read
    bool exists() const { return size >= 0; }
    friend bool operator==(const FileMark&, const FileMark&) = default;
};

// The mark of the file at path; no file (size -1) when no regular file stands there.
FileMark MarkOf(const QString& path);

// The journal of one pair's change of names, kept in the pair's folder under a name of the
// program's own (".<ECR file's name>.<tag>.brevane-journal"). It is written in blocks, each
// ended by a line "check" with the digest of every byte of the journal before that line, so
// that a block cut short by a kill, or a file that only looks like a journal, counts for
// nothing. The first block names the pair and its tag before any file of the pair is made;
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
