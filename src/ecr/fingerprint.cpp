#include "ecr/fingerprint.h"

#include "core/failure_text.h"
#include "core/files/file_writing.h"
#include "ecr/ecr_format.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace brevane {

namespace {

// The SHA-256 digest of what is left to read of the file, in upper-case hexadecimal digits;
// empty when the file cannot be read. It is read a
// block at a time, a print-image file of the largest report running to hundreds of megabytes,
// through the system's cryptography library, which uses the processor's own SHA instructions
// where it has them (several times the speed of a portable implementation).
QString sha256Hex(QFile& f) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) return {};
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(block.data(), block.size());
        if (n < 0) return {};
        if (n == 0) break;
        if (EVP_DigestUpdate(digest.get(), block.constData(), static_cast<size_t>(n)) != 1) return {};
    }
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(digest.get(), bytes, &size) != 1) return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), size).toHex().toUpper());
}

// Adds the seal's line to its log at logPath; why it could not, or empty.
QString writeLog(const QString& logPath, const QString& path, FingerPrinter::Mode mode, int status) {
    QString kind;
    QString why;
    const int fd = OpenFileForWriting(logPath, true, &kind, &why);
    if (fd < 0 && !kind.isEmpty())
        return QStringLiteral("The seal's log %1 is %2, not a file: the seal's line was not written to it.")
            .arg(QDir::toNativeSeparators(logPath), kind);
    QFile log;
    if (fd >= 0 && !log.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        // Nothing was written through it.
        ::close(fd);
        why = log.errorString();
    }
    if (log.isOpen()) {
        const QByteArray line = QStringLiteral("%1 mode %2 status %3 %4\r\n")
                                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                    .arg(int(mode))
                                    .arg(status)
                                    .arg(path)
                                    .toUtf8();
        if (log.write(line) == line.size() && log.flush()) return {};
        why = FileWriteFailureText(log, errno);
    }
    return QStringLiteral("The seal's line could not be written to its log %1: %2.")
        .arg(QDir::toNativeSeparators(logPath), why);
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

FingerPrinter::Seal StandInFingerPrinter::seal(const QString& path, const QString& finalPath, Mode mode,
                                               const QString& log) {
    Seal s;
    auto done = [&](int status) {
        s.status = status;
        if (!log.isEmpty()) s.logFailure = writeLog(log, finalPath, mode, status);
        return s;
    };
    if (QFile::encodeName(finalPath).size() > kSealLongestPath) return done(2);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return done(1);
    const qint64 size = f.size();
    const QString digest = sha256Hex(f);
    if (digest.isEmpty()) return done(1);
    f.close();
    s.text = digest + QString::number(int(mode)) + QStringLiteral("%1").arg(size, 11, 10, QLatin1Char('0'));
    const auto notWritten = [&] {
        s.writeError = f.error() == QFileDevice::ResourceError ? ENOSPC : errno != 0 ? errno : EIO;
        return done(3);
    };
    errno = 0;
    if (!f.open(QIODevice::Append)) return notWritten();
    const QByteArray records = SealRecords(s.text);
    if (f.write(records) != records.size() || !f.flush()) return notWritten();
    // Flushed: the sealed file is synced through the build's own handle of it before it takes its
    // name, which stops on a failure the disk reports later.
    f.close();
    return done(0);
}

QString SealLogPath(const QString& reportPath) {
    return QFileInfo(reportPath).absoluteDir().filePath(QStringLiteral("hcfafp.log"));
}

bool SealLogSwitch(const QString& reportPath) {
    const QFileInfo log(SealLogPath(reportPath));
    return log.exists() || log.isSymLink();
}

std::shared_ptr<FingerPrinter>& fingerPrinter() {
    static std::shared_ptr<FingerPrinter> p = std::make_shared<StandInFingerPrinter>();
    return p;
}

}  // namespace brevane
