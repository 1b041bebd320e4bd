/*
 * Keeps in the user's settings the folders where a change of names may have been cut short, and
 * runs RecoverEcrPairs over them at start and when a report opens. Each remembered report has a
 * setting of its own, and RecentReports lists the names of those settings, so both are updated
 * together.
 */
#include "ecr/ecr_recovery.h"

#include "core/settings.h"
#include "ecr/ecr_pair.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <map>

namespace brevane {

namespace {

const QString kSection = QStringLiteral("ECR");
const QString kLastFolder = QStringLiteral("LastFolder");
const QString kLastDrive = QStringLiteral("LastDrive");
// The keys of the reports' ECR folders, most recently built first.
const QString kRecentReports = QStringLiteral("RecentReports");
const QString kFolderOf = QStringLiteral("FolderOf");

// The key of a report's ECR folder: a path holds characters a settings key may not.
QString folderKeyOf(const QString& reportPath) {
    // The path is made absolute first, so a relative and a full path to one report share a key.
    // The hex digest holds no space, which lets RecentReports separate keys by spaces.
    const QByteArray path = QFileInfo(reportPath).absoluteFilePath().toUtf8();
    return kFolderOf + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex());
}

QString remembered(const QString& key) { return GetSetting(setting::kApplication, kSection, key, QString()); }

QString recoverIn(const QStringList& folders) {
    QStringList said;
    QStringList done;
    for (const QString& folder : folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) continue;
        // Canonical paths show when two settings lead to the same folder, which is then searched
        // once.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (done.contains(canonical)) continue;
        done << canonical;
        RecoverEcrPairs(folder, &said);
    }
    return said.join(QStringLiteral("  "));
}

}  // namespace

void RememberEcrFolder(const QString& reportPath, const QString& folder) {
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    std::map<QString, QString> values{{kLastFolder, absolute}};
    QStringList removed;
    if (!reportPath.isEmpty()) {
        const std::map<QString, QString> stored = SectionSettings(setting::kApplication, kSection);
        const QString key = folderKeyOf(reportPath);
        const auto recentNow = stored.find(kRecentReports);
        QStringList recent =
            recentNow == stored.end() ? QStringList() : recentNow->second.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Removing the key first keeps it in the list once: a rebuilt report moves to the front
        // and pushes none out, while a ninth report drops the oldest of eight.
        recent.removeAll(key);
        recent.prepend(key);
        while (recent.size() > kRememberedReports) recent.removeLast();
        values[kRecentReports] = recent.join(QLatin1Char(' '));
        values[key] = absolute;
        // The folders of the reports built longest ago, and any the list does not hold, go.
        for (const auto& [name, value] : stored)
            if (name.startsWith(kFolderOf) && !recent.contains(name)) removed << name;
    }
    // Without a report path only LastFolder changes, and the remembered reports stay.
    UpdateSettings(setting::kApplication, kSection, values, removed);
}

void RememberEcrDrive(const QString& root) {
    SaveSetting(setting::kApplication, kSection, kLastDrive, QFileInfo(root).absoluteFilePath());
}

QString RecoverEcrPairsAtStart() {
    const QString lastReport = LastReportFolder();
    // "None" means no folder here; passed on, it would be looked up as a relative path.
    return recoverIn({lastReport == QLatin1String("None") ? QString() : lastReport, remembered(kLastFolder),
                      remembered(kLastDrive)});
}

// A report no longer among the remembered ones yields an empty folder, which recoverIn skips.
QString RecoverEcrPairsAtOpen(const QString& reportPath) {
    return recoverIn(
        {QFileInfo(reportPath).absolutePath(), remembered(folderKeyOf(reportPath)), remembered(kLastDrive)});
}

}  // namespace brevane
