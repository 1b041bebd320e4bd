#include "ecr/ecr_names.h"

#include "core/working_state.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace brevane {

QString EcrNames::filter() const {
    return QStringLiteral("ECR files (%1.%2*)").arg(stem, yearText);
}

bool EcrNames::isGovernmentName(const QString& fileName) const {
    const QString name = fileName.toUpper();
    if (name.size() != 12) return false;
    if (name.left(11) != (stem + QLatin1Char('.') + yearText).toUpper()) return false;
    const QChar last = name.at(11);
    return last >= QLatin1Char('A') && last <= QLatin1Char('Z');
}

EcrNames EcrNamesOfReport() {
    static const QRegularExpression form(QStringLiteral("\\A[0-9]{2}-[0-9]{4}\\z"));
    EcrNames n;
    const QString provider = ws().ProviderNumber;
    if (form.match(provider).hasMatch()) n.stem = QStringLiteral("CM") + provider.left(2) + provider.right(4);
    n.yearText = QStringLiteral("%1").arg(ws().FiscalYearEnd.year() % 100, 2, 10, QLatin1Char('0'));
    return n;
}

QString PrintImageName(const QString& ecrFileName) {
    const qsizetype dot = ecrFileName.indexOf(QLatin1Char('.'));
    if (dot == 0 || dot == 1) return QStringLiteral("PI") + ecrFileName;
    return QStringLiteral("PI") + ecrFileName.mid(2);
}

QString PrintImagePath(const QString& ecrPath) {
    const QFileInfo ecr(ecrPath);
    return QDir(ecr.absolutePath()).filePath(PrintImageName(ecr.fileName()));
}

QString EcrPathRefusal(const QString& ecrPath, const QString& crfPath) {
    const QFileInfo ecr(ecrPath);
    const QString name = ecr.fileName();
    if (name.endsWith(QLatin1String(".CRF"), Qt::CaseInsensitive))
        return QStringLiteral("%1 is the name of a cost report file.  The ECR file cannot take it: choose another "
                              "name.")
            .arg(name);
    // The worksheets' prints (the S print of this very build among them) are written under
    // such names and would overwrite the ECR file or its print-image file.
    if (name.endsWith(QLatin1String(".prt"), Qt::CaseInsensitive))
        return QStringLiteral("%1 is the name of a print file.  The ECR file cannot take it: choose another name.")
            .arg(name);
    const QFileInfo crf(crfPath);
    if (!crfPath.isEmpty() && (ecr.absoluteFilePath() == crf.absoluteFilePath() ||
                               (ecr.exists() && crf.exists() && ecr.canonicalFilePath() == crf.canonicalFilePath())))
        return QStringLiteral("%1 is the open cost report file.  The ECR file cannot take its place: choose another "
                              "name.")
            .arg(name);
    if (QFileInfo(PrintImagePath(ecrPath)).absoluteFilePath() == ecr.absoluteFilePath())
        return QStringLiteral("The print-image file of %1 would have the same name and take the ECR file's place: "
                              "choose a name that does not begin with \"PI\".")
            .arg(name);
    return {};
}

}  // namespace brevane
