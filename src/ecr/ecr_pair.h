#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace brevane {

class FileLock;

// The ECR file and its print-image file are submitted as a pair, and a folder must never show
// the one of one build beside the other of another. Both are written under hidden names of
// the program's own beside their final names, ".<name>.<tag>.<kind>" with one tag for the
// pair: kind "partial" while they are written, "pi" and "ecr" once both are complete. Then
// they take their final names: the files of those names step aside (kind "earlier"), the
// print-image file takes its name, then the ECR file, and the earlier files go. A failure on
// the way puts the earlier pair back. A kill leaves at most one final name taken while the
// names change, never one file of each build, and the next build in the folder finishes the
// change (RemoveEcrLeftovers).
class EcrPairFiles {
public:
    // Makes the two files of the pair's own beside the final paths (one folder). Throws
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
    // files that were there are then as they were.
    void commit();

private:
    QString ecrPath_;
    QString piPath_;
    QString tag_;
    std::unique_ptr<FileLock> ecr_;
    std::unique_ptr<FileLock> pi_;
    bool settled_ = false;  // the pair took its names, or is left for the next build to finish
};

// Finishes or removes what a killed build or copy left in a folder: a pair that was complete
// takes its names (the files it was replacing go), anything less goes and the files it was to
// replace stay; also the files of builds made before the pair had names of its own
// ("CM123456.05A.partial"). A file another copy of the program is writing is left alone, and
// so is one that is not an ECR file or a print. Returns the names handled.
QStringList RemoveEcrLeftovers(const QString& folder);

// Called before each step of a change of names, with the step's name; a test looks at the
// folder there, or refuses the step by throwing.
struct EcrPairHooks {
    static inline std::function<void(const QString& step)> beforeStep;
};

}  // namespace brevane
