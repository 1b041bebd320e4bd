#include "ecr/ecr_names.h"

#include "core/working_state.h"
#include "ecr/fingerprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

#include <sys/stat.h>

namespace brevane {

namespace {

// The file at the path is the open report: the same name, or the same file under another
// name (a link).
bool isReport(const QFileInfo& file, const QString& crfPath) {
    if (crfPath.isEmpty()) return false;
    const QFileInfo crf(crfPath);
    if (file.absoluteFilePath() == crf.absoluteFilePath()) return true;
    struct stat a {};
    struct stat b {};
    return ::stat(QFile::encodeName(file.absoluteFilePath()).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(crf.absoluteFilePath()).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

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
    const QFileInfo pi(PrintImagePath(ecrPath));
    if (isReport(ecr, crfPath))
        return QStringLiteral("%1 is the open cost report file.  The ECR file cannot take its place: choose another "
                              "name.")
            .arg(name);
    if (isReport(pi, crfPath))
        return QStringLiteral("%1 is the open cost report file.  The print-image file of %2 cannot take its place: "
                              "choose another name.")
            .arg(pi.fileName(), name);
    if (pi.absoluteFilePath() == ecr.absoluteFilePath())
        return QStringLiteral("The print-image file of %1 would have the same name and take the ECR file's place: "
                              "choose a name that does not begin with \"PI\".")
            .arg(name);
    // The seal takes a path of limited length: a name too long for it would stop the build
    // after the wait for the whole minute, with both files written.
    const std::pair<QString, QString> sealed[] = {{QStringLiteral("the ECR file"), ecr.absoluteFilePath()},
                                                  {QStringLiteral("its print-image file"), pi.absoluteFilePath()}};
    for (const auto& [what, path] : sealed)
        if (const qsizetype length = QFile::encodeName(path).size(); length > kSealLongestPath)
            return QStringLiteral("The path of %1, %2, is %3 characters long, and the finger-print routine that "
                                  "seals it takes at most %4.  Choose a folder with a shorter path, or a shorter "
                                  "name.")
                .arg(what, QDir::toNativeSeparators(path))
                .arg(length)
                .arg(kSealLongestPath);
    // Only files are replaced: a folder of either name stays as it is.
    for (const QFileInfo& f : {ecr, pi})
        if (f.exists() && !f.isFile())
            return QStringLiteral("%1 in that folder is not a file, so it cannot be replaced: choose another name.")
                .arg(f.fileName());
    return {};
}

}  // namespace brevane
