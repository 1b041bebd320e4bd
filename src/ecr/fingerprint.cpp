#include "ecr/fingerprint.h"

#include "core/ports.h"
#include "core/working_state.h"
#include "ecr/ecr_format.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace brevane {

namespace {

// The routine took the path in a text area of 250 single-byte characters, its end marked by
// a zero character.
constexpr int kLongestPath = 249;

void writeLog(const QString& path, FingerPrinter::Mode mode, int status) {
    QFile log(QDir(QFileInfo(ws().CrfPath).absolutePath()).filePath(QStringLiteral("hcfafp.log")));
    if (!log.open(QIODevice::Append)) return;
    log.write(QStringLiteral("%1 mode %2 status %3 %4\r\n")
                  .arg(now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                  .arg(int(mode))
                  .arg(status)
                  .arg(path)
                  .toUtf8());
}

}  // namespace

QByteArray SealRecords(const QString& text) {
    QByteArray out;
    const int sizes[] = {30, 30, 16};
    int at = 0;
    for (int i = 0; i < 3; ++i) {
        out += "4" + QByteArray(9, ' ') + EcrLineAndSubscript(100 + i).toLatin1() + text.mid(at, sizes[i]).toLatin1() +
               "\r\n";
        at += sizes[i];
    }
    return out;
}

FingerPrinter::Seal StandInFingerPrinter::seal(const QString& path, Mode mode, bool logSwitch) {
    Seal s;
    auto done = [&](int status) {
        s.status = status;
        if (logSwitch) writeLog(path, mode, status);
        return s;
    };
    if (QFile::encodeName(path).size() > kLongestPath) return done(2);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return done(1);
    // The file is read through the digest a block at a time: a print-image file of the
    // largest report runs to hundreds of megabytes.
    const qint64 size = f.size();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!digest.addData(&f)) return done(1);
    f.close();
    s.text = QString::fromLatin1(digest.result().toHex().toUpper()) + QString::number(int(mode)) +
             QStringLiteral("%1").arg(size, 11, 10, QLatin1Char('0'));
    if (!f.open(QIODevice::Append)) return done(3);
    const QByteArray records = SealRecords(s.text);
    if (f.write(records) != records.size() || !f.flush()) return done(3);
    f.close();
    return done(0);
}

std::shared_ptr<FingerPrinter>& fingerPrinter() {
    static std::shared_ptr<FingerPrinter> p = std::make_shared<StandInFingerPrinter>();
    return p;
}

}  // namespace brevane
