#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace brevane {

class FileLock;

// The ECR file and its print-image file are submitted as a pair, and the folder must show
// either the earlier pair or the new one under their final names, never one file of each.
// Every file of the change has a name no other program's file has, beside the final names and
// with one tag for the pair: ".<name>.<tag>.brevane-new" for a new file, from its first byte
// until it takes its final name; ".<name>.<tag>.brevane-earlier" for the file that stood at
// a final name while it steps aside; and ".<ECR file's name>.<tag>.brevane-journal", the
// journal of the change (EcrPairJournal), made and written to the disk before any other.
// Once both new files are complete the journal records them and the files they replace; then
// the earlier files step aside, the print-image file takes its name, then the ECR file, and
// the earlier files and the journal go. A failure on the way puts the earlier pair back. A kill
// leaves the journal, and RecoverEcrPairs finishes the change or undoes it.
// The pair took its names, but the disk could not make sure of them: what() says so, with the
// step the preparer takes; error() is the system's error number of the folder's sync.
class EcrPairNotMadeSure : public std::runtime_error {
public:
    EcrPairNotMadeSure(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

class EcrPairFiles {
public:
    // Makes the journal and the two new files beside the final paths (one folder). Throws
    // std::runtime_error when they cannot be made.
    EcrPairFiles(const QString& ecrPath, const QString& piPath);
    // Removes the pair's own files when the pair never took its names.
    ~EcrPairFiles();
    EcrPairFiles(const EcrPairFiles&) = delete;
    EcrPairFiles& operator=(const EcrPairFiles&) = delete;

    // Where the two files are written until they take their names.
    QString ecrPartial() const;
    QString piPartial() const;

    // Both files are complete: they take their final names, replacing any files of those
    // names. Throws std::runtime_error naming the file that could not take its name; the
    // files that were there are then as they were, or, when they could not be put back, the
    // change is left for RecoverEcrPairs to finish. Throws EcrPairNotMadeSure when both took
    // their names but the folder could not keep them: the change is left for RecoverEcrPairs
    // to make sure of. Called within the long operation that built or copied the pair, on the
    // windows' thread: it lets the windows paint between its steps.
    void commit();

private:
    QString ecrPath_;
    QString piPath_;
    QString tag_;
    std::unique_ptr<FileLock> journal_;
    QByteArray journalBytes_;
    std::unique_ptr<FileLock> ecr_;
    std::unique_ptr<FileLock> pi_;
    bool settled_ = false;  // the pair took its names, or is left for the recovery to finish
};

// Finishes or undoes what a killed build or copy left in a folder, after its journal: a pair
// that was complete takes its names (the files it replaces go), anything less goes and the
// earlier files stay or come back. A journal another copy of the program holds is left alone.
// Only the files a whole, checked journal names are removed or renamed, and once it recorded
// them, only while their length and digest are those it recorded. Every other file stays
// exactly as it is, whatever its name. Returns the names of the files handled; said gets one
// sentence for each change of names finished or undone.
QStringList RecoverEcrPairs(const QString& folder, QStringList* said = nullptr);

// Called before each step of a change of names, with the step's name; a test looks at the
// folder there, or refuses the step by throwing.
struct EcrPairHooks {
    static inline std::function<void(const QString& step)> beforeStep;
};

}  // namespace brevane
