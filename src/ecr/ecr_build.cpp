#include "ecr/ecr_build.h"

#include "core/failure_text.h"
#include "core/identity.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/print/cp1252.h"
#include "core/print/print_engine.h"
#include "core/working_state.h"
#include "ecr/ecr_format.h"
#include "ecr/ecr_names.h"
#include "ecr/ecr_pair.h"
#include "ecr/ecr_records.h"
#include "ecr/ecr_recovery.h"
#include "ecr/fingerprint.h"
#include "editchecks/ecr_gate.h"
#include "shell/print_all.h"
#include "worksheets/s/worksheet_s_part1.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <exception>
#include <utility>
#include <vector>

namespace brevane {

namespace {

// The build stops: whatever the preparer needs to know has been shown.
struct Stopped {};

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

// A file of the build ("ECR file", "print-image file") that the disk did not take, for that
// cause in WriteFailureText's words, and what the preparer does about it.
std::runtime_error fileNotWritten(const QString& file, const QString& path, const QString& cause) {
    return std::runtime_error(QStringLiteral("The %1 %2 could not be written: %3.  %4")
                                  .arg(file, QDir::toNativeSeparators(path), cause, WriteFailureStepFor(cause))
                                  .toStdString());
}

// tellLogFailure: told why the seal's log did not take its line; the build goes on.
QString sealFile(const QString& path, const QString& finalPath, FingerPrinter::Mode mode,
                 const EcrBuildSurroundings& around, const std::function<void(const QString&)>& tellLogFailure) {
    // The seal reads the whole file, hundreds of megabytes for the print-image file of the largest
    // report: it runs beside the windows, which paint while it is waited for. It reads and writes
    // its own files alone, and is given here what it needs of the open report.
    const std::shared_ptr<FingerPrinter> printer = fingerPrinter();
    const QString log = SealLogSwitch(ws().CrfPath) ? SealLogPath(ws().CrfPath) : QString();
    const FingerPrinter::Seal s = RunBesideTheWindows([&] { return printer->seal(path, finalPath, mode, log); });
    if (!s.logFailure.isEmpty()) tellLogFailure(s.logFailure);
    // A seal the disk refused to take is a file not written, told as the build's other writes
    // are; the finger print itself did not fail.
    if (s.status == 3) {
        const QString why =
            s.writeError != 0 ? WriteFailureText(s.writeError) : QStringLiteral("the disk or the folder refused the write");
        throw fileNotWritten(
            mode == FingerPrinter::EcrFile ? QStringLiteral("ECR file") : QStringLiteral("print-image file"), finalPath,
            why);
    }
    if (s.status != 0 || !isSealText(s.text)) {
        // The build has stopped: the status line no longer names a step.
        if (around.showStatus) around.showStatus(QString());
        services().ui->messageBox(QStringLiteral("Invalid file format, please call Fennrow Systems, Inc."),
                                  mb::Critical, QStringLiteral("Finger print error"));
        throw Stopped{};
    }
    return s.text;
}

// Holds the rows logged to the report in one transaction until it is written: whole, or after a
// failure what was logged before it. Never written on its own: gone unwritten, the rows go too.
class LogWrittenTogether {
public:
    LogWrittenTogether() : tx_(ws().db()) {}
    // Writes it now; a write that fails throws.
    void write() { tx_.commit(); }
    // Called where a failure is handled: writes what was logged before it. Should that write
    // fail as well, throws what says both, so that neither the failure nor the lost rows go
    // untold; a stop that has been told already, or a file another program holds (which is
    // why the rows could not be written either), goes on as it is.
    void writeAfterFailure() {
        const std::exception_ptr failure = std::current_exception();
        try {
            tx_.commit();
        } catch (const std::exception& e) {
            try {
                std::rethrow_exception(failure);
            } catch (const Stopped&) {
                throw;
            } catch (const std::exception& f) {
                if (IsHeldFile(f)) throw;
            } catch (...) {
            }
            throw std::runtime_error(QStringLiteral("%1\n\nThe messages logged before it could not be kept in the "
                                                    "report file either: %2")
                                         .arg(FailureText(failure), PlainFailureText(e))
                                         .toStdString());
        }
    }
    LogWrittenTogether(const LogWrittenTogether&) = delete;
    LogWrittenTogether& operator=(const LogWrittenTogether&) = delete;

private:
    db::Transaction tx_;
};

// Writes the records into the file at path, which is to become the ECR file finalPath.
void writeEcrFile(const QString& path, const QString& finalPath, const QDateTime& creation,
                  const EcrBuildSurroundings& around) {
    const auto notWritten = [&finalPath](const QString& reason) {
        return fileNotWritten(QStringLiteral("ECR file"), finalPath, reason);
    };
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString why = FileWriteFailureText(f, errno);
        throw std::runtime_error(QStringLiteral("The ECR file %1 could not be created: %2.  %3")
                                     .arg(QDir::toNativeSeparators(finalPath), why, WriteFailureStepFor(why))
                                     .toStdString());
    }
    EcrWriter w(f, creation);
    w.showStatus = around.showStatus;
    w.yield = around.yield;
    // The log's rows, the only thing the records write to the report, go to the file together
    // rather than each with disk syncs of its own (a large report logs hundreds). What was logged
    // before a failure is written too. The other windows take no input meanwhile.
    LogWrittenTogether log;
    // What is filed is read from a whole report: the engine's check of every page and every index
    // against its rows, within the read the records are built from, before anything is written
    // to the report (a damaged one is left as it is). The check reads the whole file in one
    // statement, a tenth of a second and more at the largest report, in which the windows could
    // not paint: it is made on a connection of its own beside them, while the report's connection
    // holds its read, so that no program changes the file between the check and the records.
    auto& d = ws().db();
    d.scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    QString problem;
    bool whole = false;
    if (const auto beside = RunBesideTheWindows(d.integrityCheckBesideTheWindows())) {
        whole = beside->first;
        problem = beside->second;
    } else {
        whole = d.integrityCheck(&problem);
    }
    if (!whole)
        throw EcrTextError(QStringLiteral("The report file %1 is damaged (%2), so no ECR file is built from it: what "
                                          "it holds cannot be believed.  It is left as it is.  Open a backup of the "
                                          "report, or a copy of it kept elsewhere, and build the ECR file from that.")
                               .arg(QDir::toNativeSeparators(ws().CrfPath), problem));
    // The provider's number, the period and the name the records carry are read within the read
    // they are built from, as another program may have changed them since Open.
    LoadIdentityIntoWorkingState();
    StartProcessLog(QStringLiteral("ECR"));
    try {
        try {
            WriteEcrType1Records(w);
            WriteEcrType2Records(w);
            WriteEcrType3Records(w);
        } catch (const EcrWriteError& e) {
            throw notWritten(e.reason());
        }
    } catch (...) {
        EndProcessLog(QStringLiteral("ECR"), false);
        log.writeAfterFailure();
        throw;
    }
    log.write();
    // Shown once the print-image file has added what it says.
    EndProcessLog(QStringLiteral("ECR"), false);
    if (!f.flush()) {
        const int error = errno;
        throw notWritten(FileWriteFailureText(f, error));
    }
    // Flushed: the file is synced through the pair's own handle of it before it takes its name.
    f.close();
}

// A character of the print that the print-image file carries in its plain form, and where.
struct Replaced {
    qint64 line;
    qsizetype column;
    QChar character;
    QChar plain;
    QString text;  // the print line as it was
};

// The print-image file carries plain ASCII like the ECR file: accents go, each named in the
// returned list, and a character that has no plain form stops the build with the print line
// that holds it. Each character of the print is one byte and so is its plain form, so lines
// are changed where they stand.
std::vector<Replaced> makePrintImagePlain(const QString& path, const QString& finalPath) {
    const auto notWritten = [&finalPath](const QString& reason) {
        return fileNotWritten(QStringLiteral("print-image file"), finalPath, reason);
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) throw notWritten(FileWriteFailureText(f, errno));
    // Page-control characters and line ends are the print's own.
    auto printsOwn = [](char16_t c) {
        return c == u'\r' || c == u'\n' || c == kFormFeed || c == kPortrait || c == kLandscape;
    };
    auto plain = [&](const QByteArray& bytes) {
        for (const char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            if ((u < 32 && !printsOwn(u)) || u > 126) return false;
        }
        return true;
    };
    std::vector<Replaced> replaced;
    // A print without a byte beyond plain ASCII is left as it stands.
    bool ascii = true;
    PacedYield paint;
    while (ascii && !f.atEnd()) {
        paint();
        const QByteArray block = f.read(1 << 20);
        for (const char b : block)
            if (static_cast<unsigned char>(b) > 126) {
                ascii = false;
                break;
            }
    }
    if (ascii) return replaced;
    f.seek(0);
    for (qint64 i = 1; !f.atEnd(); ++i) {
        paint();
        const qint64 at = f.pos();
        const QByteArray bytes = f.readLine();
        if (plain(bytes)) continue;
        const QString line = fromCp1252(bytes);
        QString text;
        for (const QChar c : line) {
            if (printsOwn(c.unicode())) {
                text += c;
                continue;
            }
            char32_t bad = 0;
            const QString plainForm = EcrAscii(QString(c), &bad);
            if (bad == 0 && plainForm != QString(c))
                replaced.push_back({i, text.size() + 1, c, plainForm.at(0), line.trimmed()});
            text += plainForm;
            if (bad != 0)
                throw EcrTextError(QStringLiteral("Line %1 of the print-image file (\"%2\") holds %3, which the "
                                                  "agency does not accept (plain letters, digits and punctuation "
                                                  "only).  Change it and build the ECR file again.")
                                       .arg(i)
                                       .arg(line.trimmed(), EcrCharacterInMessage(bad)));
        }
        const QByteArray written = text.toLatin1();
        if (!f.seek(at) || f.write(written) != written.size() || !f.seek(at + bytes.size())) {
            const int error = errno;
            throw notWritten(FileWriteFailureText(f, error));
        }
    }
    if (!f.flush()) {
        const int error = errno;
        throw notWritten(FileWriteFailureText(f, error));
    }
    return replaced;
}

// Adds the messages to the build's log ("ECR"), written to the report together.
void addToBuildLog(const std::function<void()>& messages) {
    const QString process = QStringLiteral("ECR");
    LogWrittenTogether log;
    SetProcessLog(process);
    try {
        messages();
    } catch (...) {
        EndProcessLog(process, false);
        log.writeAfterFailure();
        throw;
    }
    log.write();
    EndProcessLog(process, false);
}

// Each character the print-image file carries in its plain form is named in the build's
// messages, one line for each character and place, after the records' messages.
void logReplaced(const std::vector<Replaced>& replaced) {
    if (replaced.empty()) return;
    addToBuildLog([&] {
        for (const Replaced& r : replaced)
            LogMessage(QStringLiteral("Line %1 of the print-image file (\"%2\"), column %3: \"%4\" is written as "
                                      "\"%5\", as the agency accepts plain letters only.")
                           .arg(r.line)
                           .arg(r.text)
                           .arg(r.column)
                           .arg(r.character)
                           .arg(r.plain),
                       mb::Information, QStringLiteral("Character Replaced"));
    });
}

// Prints the whole report into the file at path, which is to become the print-image file
// finalPath. A character the print's code page cannot hold would become "?" there: it
// stops the build instead, named where it stands. Returns the characters made plain.
std::vector<Replaced> writePrintImageFile(const QString& path, const QString& finalPath,
                                          const EcrBuildSurroundings& around) {
    const auto notWritten = [&finalPath](const PrintFileError& e) {
        return e.reason().isEmpty() ? std::runtime_error(e.message().toStdString())
                                    : fileNotWritten(QStringLiteral("print-image file"), finalPath, e.reason());
    };
    int file = 0;
    try {
        file = OpenPrintFileInPlace(path);
    } catch (const PrintFileError& e) {
        throw notWritten(e);
    }
    bool printed = false;
    // Whether the print wrote a letter beyond plain ASCII, which only a reading of the file
    // whole can find and make plain.
    bool ascii = false;
    try {
        RefuseCharactersOutsideCodePage(file);
        printed = PrintEntireCrf(file, around.showStatus, around.yield);
        // The print hides the status line when it ends; what follows still takes a moment at
        // the largest report: the file's last lines go to the disk (and a print with accented
        // letters is read again whole).
        if (printed && around.showStatus) around.showStatus(QStringLiteral("Check The PI File"));
        if (printed) PrintLine(file);
        ascii = PrintFileHoldsOnlyAscii(file);
        ClosePrintFile(file);
    } catch (const PrintCharacterError& e) {
        DiscardPrintFile(file);
        const QString where = e.worksheet().isEmpty() ? QString() : QStringLiteral(", in worksheet ") + e.worksheet();
        throw EcrTextError(QStringLiteral("Line %1 of the print-image file%2 (\"%3\"), holds %4, which the print-image "
                                          "file cannot carry (the agency accepts plain letters, digits and "
                                          "punctuation only).  Change it and build the ECR file again.")
                               .arg(e.line())
                               .arg(where, e.text().simplified(), EcrCharacterInMessage(e.character())));
    } catch (const PrintFileError& e) {
        DiscardPrintFile(file);
        throw notWritten(e);
    } catch (...) {
        DiscardPrintFile(file);
        throw;
    }
    // The whole-report print has said why it stopped.
    if (!printed) throw Stopped{};
    if (around.yield) around.yield();
    if (ascii) return {};
    return makePrintImagePlain(path, finalPath);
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
    LongOperation busy(around.yield);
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

    // The build's messages (the records', the print-image file's) are shown once, when both
    // have logged theirs or the build stops after the records.
    bool logToShow = false;
    auto showLog = [&] {
        if (std::exchange(logToShow, false)) EndProcessLog(QStringLiteral("ECR"), true);
    };
    // Why the seal's log did not take a line, said once in the build's messages.
    QStringList sealLogFailures;
    auto tellSealLogFailure = [&](const QString& failure) {
        if (sealLogFailures.contains(failure)) return;
        sealLogFailures << failure;
        addToBuildLog([&] { LogMessage(failure, mb::Exclamation, QStringLiteral("Warning: Seal Log Not Written")); });
        logToShow = true;
    };
    auto showLogAfterFailure = [&] {
        try {
            showLog();
        } catch (const std::exception&) {
            // What stopped the build is told next; the messages stay in the report file.
        }
    };

    menus(false);
    r.ecrPath = QFileInfo(ecrPath).absoluteFilePath();
    r.piPath = PrintImagePath(r.ecrPath);
    try {
        if (const QString refusal = EcrPathRefusal(r.ecrPath, ws().CrfPath); !refusal.isEmpty())
            throw EcrTextError(refusal);
        // A report whose file left its path takes no build; said before the wait.
        if (const QString gone = ReportNotAtPathText(); !gone.isEmpty()) throw EcrTextError(gone);
        // What the build reads is what the edit checks saw only if nothing is written to the
        // report from the checks (or, in a build without them, from its start) until the files
        // take their names; the build waits for a whole minute first.
        if (around.onlyChecked && !EcrGate::isOpen()) throw EcrTextError(EcrGate::closedText());
        const std::int64_t untouched = ws().db().dataVersion();
        // What killed builds left in the folder is finished or undone first; should this build
        // be cut short, the program looks there again when it next starts or opens the report.
        const QString folder = QFileInfo(r.ecrPath).absolutePath();
        RecoverEcrPairs(folder);
        RememberEcrFolder(ws().CrfPath, folder);

        // Both files are written within one whole minute. The system clock is never set: the
        // build waits for the next minute to begin, and says nothing more of the wait after it.
        const QDateTime start = waitForWholeMinute(*clock, around);
        status(QString());
        r.creationTime = QDateTime(start.date(), QTime(start.time().hour(), start.time().minute(), 0));
        const QString timeText = creationTimeText(r.creationTime);

        // Each file takes its name only when both are complete and sealed, so that a failure
        // or a kill never leaves one without the other beside an earlier pair.
        EcrPairFiles files(r.ecrPath, r.piPath);
        writeEcrFile(files.ecrPartial(), r.ecrPath, r.creationTime, around);
        logToShow = true;
        status(QStringLiteral("Producing Type 4 Record (Finger Print)"));
        pause();
        r.ecrText = sealFile(files.ecrPartial(), r.ecrPath, FingerPrinter::EcrFile, around, tellSealLogFailure);

        status(QStringLiteral("Process The PI File"));
        pause();
        logReplaced(writePrintImageFile(files.piPartial(), r.piPath, around));
        showLog();
        status(QStringLiteral("Producing Type 4 Record (Finger Print) Of The PI File"));
        pause();
        r.piText = sealFile(files.piPartial(), r.piPath, FingerPrinter::PrintImageFile, around, tellSealLogFailure);
        showLog();

        // The names keep the times the files are given here.
        StampFileTime(files.ecrPartial(), r.creationTime);
        StampFileTime(files.piPartial(), r.creationTime);
        if (around.onlyChecked && !EcrGate::isOpen()) throw EcrTextError(EcrGate::closedText());
        if (ws().db().dataVersion() != untouched) throw EcrTextError(EcrGate::changedOutsideText());
        // The change of names syncs the journal, each file and the folder, one after another (a
        // slow disk takes a while for each): the windows paint between its steps. A pair whose
        // names the disk could not make sure of is in place, but the build goes no further.
        try {
            files.commit();
        } catch (const EcrPairNotMadeSure& e) {
            // Built and named: what is not so is only that the names will last.
            showLogAfterFailure();
            status(QString());
            services().ui->messageBox(
                QStringLiteral("The ECR file %1 and its print-image file %2 are built, sealed and in place, but the "
                               "disk refused to make their names last (%3): should the computer lose power before the "
                               "disk has written them, the names may be undone.  Brevane 2088 makes sure of them when "
                               "it next starts or opens the report.  S Parts I to III, which carry their creation time "
                               "and encryption texts, were not printed.  %4")
                    .arg(QDir::toNativeSeparators(r.ecrPath), QDir::toNativeSeparators(r.piPath),
                         WriteFailureText(e.error()), WriteFailureStep(e.error())),
                mb::Exclamation, QStringLiteral("Warning: ECR File Built, Names Not Made Sure On Disk"));
            throw Stopped{};
        }

        status(QStringLiteral("Print The Sp1 Worksheet"));
        pause();
        // The pair is in place and stays, whatever becomes of the print.
        const QString inPlace =
            QStringLiteral("The ECR file %1 and its print-image file %2 are built, sealed and in place, but S Parts I "
                           "to III, which carry their creation time and encryption texts, could not be printed")
                .arg(QDir::toNativeSeparators(r.ecrPath), QDir::toNativeSeparators(r.piPath));
        try {
            // Printed from what the files were built from: read in one transaction that first
            // finds the report as the build found it, so that no change can come between that
            // look and the print's reads.
            db::ReadTransaction asBuilt(ws().db());
            ws().db().scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
            if ((around.onlyChecked && !EcrGate::isOpen()) || ws().db().dataVersion() != untouched) {
                status(QString());
                services().ui->messageBox(
                    inPlace + QStringLiteral(": the report file was changed after they were built, and the print "
                                             "would show what they do not hold.\n\nCalculate Entire CRF again, then "
                                             "build the ECR file again."),
                    mb::Critical, QStringLiteral("S Parts I to III Not Printed"));
                throw Stopped{};
            }
            if (around.printS)
                around.printS(timeText, r.ecrText, timeText, r.piText);
            else
                PRINT_Spx(0, timeText, r.ecrText, timeText, r.piText);
            asBuilt.commit();
        } catch (const Stopped&) {
            throw;
        } catch (const std::exception& e) {
            status(QString());
            if (IsHeldFile(e)) {
                // The held file's own sentence would say that nothing was changed.
                TellHeldFile(inPlace + QStringLiteral(": ") +
                             db::Database::heldFileCause(QDir::toNativeSeparators(ws().CrfPath)) +
                             QStringLiteral(".\n\nBuild the ECR file again once that program has let the file go."));
                throw Stopped{};
            }
            const auto* file = dynamic_cast<const PrintFileError*>(&e);
            const QString why = file ? file->message() : QString::fromUtf8(e.what());
            services().ui->messageBox(
                inPlace + QStringLiteral(":\n\n%1\n\nBuild the ECR file again once the print can be made.").arg(why),
                mb::Critical, QStringLiteral("S Parts I to III Not Printed"));
            throw Stopped{};
        }
        status(QStringLiteral("Print The Sp2 Worksheet"));
        pause();
        r.built = true;
    } catch (const Stopped&) {
        showLogAfterFailure();
    } catch (const EcrTextError& e) {
        status(QString());
        showLogAfterFailure();
        services().ui->messageBox(e.message(), mb::Critical, QStringLiteral("ECR File Not Built"));
    } catch (const std::exception& e) {
        status(QString());
        showLogAfterFailure();
        TellFailure(e, QStringLiteral("ECR File Not Built"),
                    QStringLiteral("The ECR file could not be built, and no ECR or print-image file of this build was "
                                   "kept.\n\n"));
    }
    status(QString());
    menus(true);
    return r;
}

}  // namespace brevane
