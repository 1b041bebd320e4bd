#include "shell/report_family.h"

#include "core/db/database.h"
#include "core/files/file_kinds.h"
#include "core/files/file_lock.h"
#include "core/files/sidecars.h"
#include "core/files/write_failure.h"
#include "shell/report_judgement.h"

#include <QFileInfo>
#include <QStringList>

#include <cerrno>

namespace brevane {

namespace {

QString listed(const std::vector<Sidecar>& sidecars) {
    QStringList names;
    for (const Sidecar& s : sidecars) names << s.path;
    return names.join(QStringLiteral(", "));
}

}  // namespace

QString FamilyWithoutItsFile(const QString& target) {
    const std::vector<Sidecar> sidecars = SidecarsOf(target);
    if (sidecars.empty() || QFileInfo(target).isFile()) return {};
    for (const Sidecar& s : sidecars)
        if (const QString kind = NonFileKindAt(s.path); !kind.isEmpty())
            return VerdictText(FileVerdict::NotAFileBeside, JudgedFor::Replace, target, s.path, kind);
    return QStringLiteral("%1 stands beside the name %2, where no file stands, and the database engine would take "
                          "it as part of a new file of that name: nothing is written under that name.")
        .arg(listed(sidecars), target);
}

QString ReadyToReplace(const QString& target) {
    if (SidecarsOf(target).empty()) return {};
    if (!QFileInfo(target).isFile()) return FamilyWithoutItsFile(target);
    // A journal or "-wal" of the file's own is put into it first, once a copy has shown that it
    // leaves the file whole, so that it goes with the file; another file's is never played into
    // it, and refuses the name.
    if (const FileJudgement judged = JudgeFamilyToReplace(target); judged.refused()) return judged.sentence;
    // What is left the file does not need: it goes before the new file takes the name.
    for (const Sidecar& s : SidecarsOf(target)) {
        if (RemoveRegularFile(s.path) || errno == ENOENT) continue;
        return QStringLiteral("%1 could not be removed (%2); the database engine would take it as part of the new "
                              "file, so %3 is not replaced.")
            .arg(s.path, WriteFailureText(errno), target);
    }
    return {};
}

QString SidecarsMetText(const std::vector<Sidecar>& sidecars) {
    if (sidecars.empty()) return {};
    return QStringLiteral("%1 came to stand beside it as it took its name, and the database engine would take it as "
                          "part of the file, so the file was not opened.")
        .arg(listed(sidecars));
}

}  // namespace brevane
