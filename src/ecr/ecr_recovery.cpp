#include "ecr/ecr_recovery.h"

#include "core/settings.h"
#include "ecr/ecr_pair.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace brevane {

namespace {

const QString kSection = QStringLiteral("ECR");
const QString kLastFolder = QStringLiteral("LastFolder");
const QString kLastDrive = QStringLiteral("LastDrive");

// The key of a report's ECR folder: a path holds characters a settings key may not.
QString folderKeyOf(const QString& reportPath) {
    const QByteArray path = QFileInfo(reportPath).absoluteFilePath().toUtf8();
    return QStringLiteral("FolderOf") +
           QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex());
}

QString remembered(const QString& key) { return GetSetting(setting::kApplication, kSection, key, QString()); }

QString recoverIn(const QStringList& folders) {
    QStringList said;
    QStringList done;
    for (const QString& folder : folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) continue;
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
    SaveSetting(setting::kApplication, kSection, kLastFolder, absolute);
    if (!reportPath.isEmpty()) SaveSetting(setting::kApplication, kSection, folderKeyOf(reportPath), absolute);
}

void RememberEcrDrive(const QString& root) {
    SaveSetting(setting::kApplication, kSection, kLastDrive, QFileInfo(root).absoluteFilePath());
}

QString RecoverEcrPairsAtStart() {
    const QString lastReport = LastReportFolder();
    return recoverIn({lastReport == QLatin1String("None") ? QString() : lastReport, remembered(kLastFolder),
                      remembered(kLastDrive)});
}

QString RecoverEcrPairsAtOpen(const QString& reportPath) {
    return recoverIn(
        {QFileInfo(reportPath).absolutePath(), remembered(folderKeyOf(reportPath)), remembered(kLastDrive)});
}

}  // namespace brevane
