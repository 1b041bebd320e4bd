#include "ecr/ecr_build.h"

#include "core/logs.h"
#include "core/long_operation.h"
#include "core/print/cp1252.h"
#include "core/print/print_engine.h"
#include "core/working_state.h"
#include "ecr/ecr_format.h"
#include "ecr/ecr_names.h"
#include "ecr/ecr_records.h"
#include "ecr/fingerprint.h"
#include "shell/print_all.h"
#include "worksheets/s/W_Sp1.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace brevane {

namespace {

// The build stops: whatever the preparer needs to know has been shown.
struct Stopped {};

// The files of one build: written under names of their own, and given their final names
// only when both are complete and sealed. Whatever is left at the end of a failed build goes.
class BuildFiles {
public:
    explicit BuildFiles(const QString& ecrPath)
        : ecr_(QFileInfo(ecrPath).absoluteFilePath()), pi_(PrintImagePath(ecr_)) {}
    ~BuildFiles() {
        if (done_) return;
        for (const QString& p : made_) QFile::remove(p);
    }
    const QString& ecr() const { return ecr_; }
    const QString& pi() const { return pi_; }
    QString partial(const QString& path) {
        const QString p = path + QStringLiteral(".partial");
        if (!made_.contains(p)) made_ << p;
        return p;
    }
    // Both complete files take their names (replacing files of those names).
    void finish() {
        for (const QString& path : {ecr_, pi_}) {
            const QString from = path + QStringLiteral(".partial");
            if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(path).constData()) != 0)
                throw std::runtime_error(
                    QStringLiteral("%1 could not take its name %2.").arg(from, path).toStdString());
            made_.removeAll(from);
            made_ << path;
        }
    }
    void keep() { done_ = true; }

private:
    QString ecr_;
    QString pi_;
    QStringList made_;
    bool done_ = false;
};

// Waits, with the window system running, until the clock reads second 0 or 1 of a minute,
// counting down the seconds to the next minute in the status line. Returns that reading.
QDateTime waitForWholeMinute(Clock& clock, const EcrBuildSurroundings& around) {
    QDateTime t;
    int shown = -1;
    auto tick = [&]() -> bool {
        t = clock.now();
        const int second = t.time().second();
        if (second <= 1) return true;
        if (60 - second != shown) {
            shown = 60 - second;
            if (around.showStatus) around.showStatus(EcrWaitText(shown));
        }
        return false;
    };
    if (tick()) return t;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(around.waitTickMs);
    bool reached = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (tick()) {
            reached = true;
            loop.quit();
        }
    });
    timer.start();
    loop.exec();
    // The program is ending: nothing is written.
    if (!reached) throw Stopped{};
    return t;
}

QString creationTimeText(const QDateTime& t) { return t.toString(QStringLiteral("MM/dd/yyyy HH:mm")); }

bool isSealText(const QString& text) {
    if (text.size() != 76) return false;
    for (const QChar c : text)
        if (c.unicode() < 33 || c.unicode() > 126) return false;
    return true;
}

QString sealFile(const QString& path, FingerPrinter::Mode mode) {
    const bool logSwitch = QFileInfo(ws().CrfPath).absoluteDir().exists(QStringLiteral("hcfafp.log"));
    const FingerPrinter::Seal s = fingerPrinter()->seal(path, mode, logSwitch);
    if (s.status != 0 || !isSealText(s.text)) {
        services().ui->messageBox(QStringLiteral("Invalid file format, please call Fennrow Systems, Inc."),
                                  mb::Critical, QStringLiteral("Finger print error"));
        throw Stopped{};
    }
    return s.text;
}

void writeEcrFile(const QString& path, const QDateTime& creation, const EcrBuildSurroundings& around) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            QStringLiteral("The ECR file %1 could not be created: %2").arg(path, f.errorString()).toStdString());
    EcrWriter w(f, creation);
    w.showStatus = around.showStatus;
    w.yield = around.yield;
    StartProcessLog(QStringLiteral("ECR"));
    try {
        WriteEcrType1Records(w);
        WriteEcrType2Records(w);
        WriteEcrType3Records(w);
    } catch (...) {
        EndProcessLog(QStringLiteral("ECR"), false);
        throw;
    }
    EndProcessLog(QStringLiteral("ECR"), true);
    if (!f.flush())
        throw std::runtime_error(
            QStringLiteral("The ECR file %1 could not be written: %2").arg(path, f.errorString()).toStdString());
    f.close();
}

// The print-image file carries plain ASCII like the ECR file: accents go, and a character
// that has no plain form stops the build with the print line that holds it.
void makePrintImagePlain(const QString& path) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("The print-image file %1 could not be read.").arg(path).toStdString());
    // Most prints are plain already; the file is then left as it stands.
    bool plain = true;
    while (plain && !in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        for (const char c : block)
            if (static_cast<unsigned char>(c) > 126) {
                plain = false;
                break;
            }
    }
    if (plain) return;
    // Line by line into a file beside it, which then takes its place: the print of the
    // largest report is far too large to hold in memory.
    in.seek(0);
    const QString plainPath = path + QStringLiteral(".ascii");
    const auto notWritten = [&path] {
        return std::runtime_error(QStringLiteral("The print-image file %1 could not be written.").arg(path).toStdString());
    };
    QFile out(plainPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw notWritten();
    try {
        for (int i = 1; !in.atEnd(); ++i) {
            const QString line = fromCp1252(in.readLine());
            QString text;
            for (const QChar c : line) {
                // Page-control characters and line ends are the print's own.
                if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == kFormFeed ||
                    c.unicode() == kPortrait || c.unicode() == kLandscape) {
                    text += c;
                    continue;
                }
                QChar bad;
                text += EcrAscii(QString(c), &bad);
                if (!bad.isNull())
                    throw EcrTextError(QStringLiteral("Line %1 of the print-image file (\"%2\") holds %3, which the "
                                                      "agency does not accept (plain letters, digits and punctuation "
                                                      "only).  Change it and build the ECR file again.")
                                           .arg(i)
                                           .arg(line.trimmed(), EcrCharacterInMessage(bad)));
            }
            const QByteArray bytes = text.toLatin1();
            if (out.write(bytes) != bytes.size()) throw notWritten();
        }
        if (!out.flush()) throw notWritten();
    } catch (...) {
        out.close();
        QFile::remove(plainPath);
        throw;
    }
    out.close();
    in.close();
    if (!QFile::remove(path) || !QFile::rename(plainPath, path)) {
        QFile::remove(plainPath);
        throw notWritten();
    }
}

void writePrintImageFile(const QString& path, const EcrBuildSurroundings& around) {
    const int file = OpenPrintFile(path);
    bool printed = false;
    try {
        printed = PrintEntireCrf(file, around.showStatus, around.yield);
        if (printed) PrintLine(file);
    } catch (...) {
        ClosePrintFile(file);
        throw;
    }
    ClosePrintFile(file);
    // The whole-report print has said why it stopped.
    if (!printed) throw Stopped{};
    makePrintImagePlain(path);
}

}  // namespace

QString EcrWaitText(int seconds) {
    return QStringLiteral("Waiting %1 seconds for CMS timing requirement").arg(seconds);
}

bool StampFileTime(const QString& path, const QDateTime& localTime) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QDateTime t = localTime;
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return f.setFileTime(t, QFileDevice::FileModificationTime);
}

EcrBuildResult BuildEcrFiles(const QString& ecrPath, const EcrBuildSurroundings& around) {
    LongOperation busy;
    EcrBuildResult r;
    auto status = [&](const QString& t) {
        if (around.showStatus) around.showStatus(t);
    };
    auto pause = [&] {
        if (around.yield) around.yield();
    };
    auto menus = [&](bool on) {
        if (around.setMenusEnabled) around.setMenusEnabled(on);
    };
    std::shared_ptr<Clock> clock = around.clock ? around.clock : services().clock;

    menus(false);
    BuildFiles files(ecrPath);
    r.ecrPath = files.ecr();
    r.piPath = files.pi();
    try {
        // Both files are written within one whole minute. The system clock is never set: the
        // build waits for the next minute to begin.
        const QDateTime start = waitForWholeMinute(*clock, around);
        r.creationTime = QDateTime(start.date(), QTime(start.time().hour(), start.time().minute(), 0));
        const QString timeText = creationTimeText(r.creationTime);

        const QString ecrPartial = files.partial(files.ecr());
        writeEcrFile(ecrPartial, r.creationTime, around);
        status(QStringLiteral("Producing Type 4 Record (Finger Print)"));
        pause();
        r.ecrText = sealFile(ecrPartial, FingerPrinter::EcrFile);

        status(QStringLiteral("Process The PI File"));
        pause();
        const QString piPartial = files.partial(files.pi());
        writePrintImageFile(piPartial, around);
        r.piText = sealFile(piPartial, FingerPrinter::PrintImageFile);

        files.finish();
        StampFileTime(files.ecr(), r.creationTime);
        StampFileTime(files.pi(), r.creationTime);

        status(QStringLiteral("Print The Sp1 Worksheet"));
        pause();
        if (around.printS)
            around.printS(timeText, r.ecrText, timeText, r.piText);
        else
            PRINT_Spx(0, timeText, r.ecrText, timeText, r.piText);
        status(QStringLiteral("Print The Sp2 Worksheet"));
        pause();
        files.keep();
        r.built = true;
    } catch (const Stopped&) {
    } catch (const EcrTextError& e) {
        services().ui->messageBox(e.message(), mb::Critical, QStringLiteral("ECR File Not Built"));
    } catch (const std::exception& e) {
        services().ui->messageBox(QStringLiteral("The ECR file could not be built, and no ECR or print-image file "
                                                 "of this build was kept.\n\n%1")
                                      .arg(QString::fromUtf8(e.what())),
                                  mb::Critical, QStringLiteral("ECR File Not Built"));
    }
    status(QString());
    menus(true);
    return r;
}

}  // namespace brevane
