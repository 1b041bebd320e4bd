#include "core/files/file_lock.h"
#include "core/logs.h"
#include "core/registry.h"
#include "core/print/print_engine.h"
#include "ecr/ecr_build.h"
#include "ecr/ecr_pair.h"
#include "ecr/fingerprint.h"
#include "editchecks/ecr_gate.h"
#include "ecr_report.h"
#include "shell/file_safety.h"
#include "shell/report_file.h"
#include "support/damage.h"
#include "support/disk_syncs.h"
#include "worksheets/s/worksheet_s_part1.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane::test {

namespace {

// Installs a finger printer for one test.
struct SealerScope {
    explicit SealerScope(std::shared_ptr<FingerPrinter> p) : previous(fingerPrinter()) { fingerPrinter() = std::move(p); }
    ~SealerScope() { fingerPrinter() = previous; }
    std::shared_ptr<FingerPrinter> previous;
};

// Refuses every seal, as the agency's routine does with a file it cannot read.
class RefusingSealer : public FingerPrinter {
public:
    Seal seal(const QString&, const QString&, Mode, const QString&) override { return {1, QString(76, 'Z'), {}}; }
};

// Records what the stand-in is asked to seal.
class RecordingSealer : public StandInFingerPrinter {
public:
    struct Call {
        QString path, finalPath;
        Mode mode;
        QString log;
        QByteArray lastLine;
    };
    Seal seal(const QString& path, const QString& finalPath, Mode mode, const QString& log) override {
        const QByteArray bytes = fileBytes(path);
        calls.push_back(
            {path, finalPath, mode, log, bytes.mid(bytes.lastIndexOf("\r\n", bytes.size() - 3) + 2)});
        return StandInFingerPrinter::seal(path, finalPath, mode, log);
    }
    std::vector<Call> calls;
};

class EcrBuild : public ::testing::Test {
protected:
    // Builds CM123456.05A in the report's folder with a clock started at 14:05:37.
    EcrBuildResult build(const QString& name = "CM123456.05A") {
        EcrBuildSurroundings around;
        around.clock = clock;
        around.waitTickMs = 0;
        around.showStatus = [this](const QString& t) {
            statuses << t;
            if (t == "Producing Type 2") writingStartedAt = clock->peek();
        };
        around.setMenusEnabled = [this](bool on) { menus.push_back(on); };
        around.yield = yield;
        around.printS = printS;
        around.onlyChecked = onlyChecked;
        return BuildEcrFiles(r.file(name), around);
    }
    // Whether only what the last edit checks read is built.
    bool onlyChecked = false;
    // What lets the window system run; nothing when empty.
    std::function<void()> yield;
    // How S Parts I to III are printed; the program's own print when empty.
    std::function<void(const QString&, const QString&, const QString&, const QString&)> printS;
    EcrReport r;
    std::shared_ptr<TickingClock> clock =
        std::make_shared<TickingClock>(QDateTime(QDate(2005, 6, 15), QTime(14, 5, 37)));
    QStringList statuses;
    QDateTime writingStartedAt;
    std::vector<bool> menus;
};

}  // namespace

TEST_F(EcrBuild, WaitsForTheWholeMinuteThenWritesSealsAndStampsBothFiles) {
    auto sealer = std::make_shared<RecordingSealer>();
    SealerScope sealing(sealer);
    // A print-image file of an earlier build is replaced without a question.
    writeFileBytes(r.file("PI123456.05A"), "earlier build\r\n");
    const EcrBuildResult res = build();
    for (const auto& b : r.scope.user->boxes) ADD_FAILURE() << b.title.toStdString() << ": " << b.prompt.toStdString();
    ASSERT_TRUE(res.built);
    EXPECT_TRUE(r.scope.user->boxes.empty()) << r.scope.user->boxes.front().prompt.toStdString();

    // From second 37 the status line counts down to the next minute; writing starts at its
    // second 0 or 1.
    QStringList countdown;
    for (int s = 23; s >= 1; --s) countdown << EcrWaitText(s);
    EXPECT_EQ(statuses.mid(0, 23), countdown);
    EXPECT_EQ(countdown.front(), "Waiting 23 seconds for CMS timing requirement");
    // The wait's text goes when the wait ends.
    EXPECT_EQ(statuses.value(23), "");
    EXPECT_EQ(statuses.value(24), "Producing Type 2");
    EXPECT_EQ(writingStartedAt.date(), QDate(2005, 6, 15));
    EXPECT_EQ(writingStartedAt.time().hour() * 60 + writingStartedAt.time().minute(), 14 * 60 + 6);
    EXPECT_LE(writingStartedAt.time().second(), 1);
    EXPECT_EQ(res.creationTime, QDateTime(QDate(2005, 6, 15), QTime(14, 6, 0)));
    for (const char* t : {"Producing Type 3 For Worksheet: S  Part-1", "Producing Type 4 Record (Finger Print)",
                          "Process The PI File", "Print The Sp1 Worksheet", "Print The Sp2 Worksheet"})
        EXPECT_TRUE(statuses.contains(t)) << t;
    EXPECT_EQ(statuses.last(), "");
    EXPECT_EQ(menus, std::vector<bool>({false, true}));

    // Both files carry the creation minute and their names; nothing else of the build is left.
    EXPECT_EQ(res.ecrPath, r.file("CM123456.05A"));
    EXPECT_EQ(res.piPath, r.file("PI123456.05A"));
    EXPECT_EQ(r.madeFiles(), QStringList({"CM123456.05A", "PI123456.05A", "SS123456.prt"}));
    EXPECT_EQ(QFileInfo(res.ecrPath).lastModified(), res.creationTime);
    EXPECT_EQ(QFileInfo(res.piPath).lastModified(), res.creationTime);

    // Each file was sealed closed and whole, the ECR file first; no log switch file.
    ASSERT_EQ(sealer->calls.size(), 2u);
    EXPECT_EQ(sealer->calls[0].mode, FingerPrinter::EcrFile);
    EXPECT_EQ(sealer->calls[1].mode, FingerPrinter::PrintImageFile);
    EXPECT_EQ(sealer->calls[0].log, "");
    EXPECT_TRUE(sealer->calls[0].lastLine.endsWith("\r\n"));

    // The seal is the digest of the file's bytes before it, in three type 4 records at its end.
    const QByteArray ecr = fileBytes(res.ecrPath);
    const QByteArray records = SealRecords(res.ecrText);
    ASSERT_TRUE(ecr.endsWith(records));
    const QByteArray unsealed = ecr.left(ecr.size() - records.size());
    EXPECT_EQ(res.ecrText, QString::fromLatin1(QCryptographicHash::hash(unsealed, QCryptographicHash::Sha256)
                                                   .toHex()
                                                   .toUpper()) +
                               "0" + QString("%1").arg(unsealed.size(), 11, 10, QChar('0')));
    EXPECT_EQ(records, "4           1  " + res.ecrText.left(30).toLatin1() + "\r\n" +
                           "4           1 1" + res.ecrText.mid(30, 30).toLatin1() + "\r\n" +
                           "4           1 2" + res.ecrText.mid(60).toLatin1() + "\r\n");
    EXPECT_TRUE(fileBytes(res.piPath).endsWith(SealRecords(res.piText)));

    // Type 1 record 2 names the creation minute.
    EXPECT_TRUE(ecr.contains("\r\n1           2       14:06\r\n"));

    // The S print is given both times and both texts.
    QFile ss(r.file("SS123456.prt"));
    ASSERT_TRUE(ss.open(QIODevice::ReadOnly));
    const QStringList lines = ReadPrintFileLines(ss.readAll());
    // The certification names the creation time, and each file's encryption block its own.
    EXPECT_EQ(lines.filter("06/15/2005 14:06").size(), 3);
    EXPECT_EQ(lines.filter("Date and time of ECR file creation: 06/15/2005 14:06").size(), 1);
    for (const QString& piece : {res.ecrText.left(30), res.ecrText.mid(30, 30), res.ecrText.mid(60),
                                 res.piText.left(30), res.piText.mid(30, 30), res.piText.mid(60)})
        EXPECT_EQ(lines.filter(piece).size(), 1) << piece.toStdString();
    EXPECT_EQ(r.printer->jobs.size(), 1u);
}

TEST_F(EcrBuild, TheFilesOfASmallReportAreByteExact) {
    const EcrBuildResult res = build();
    ASSERT_TRUE(res.built);
    const QByteArray ecr = fileBytes(res.ecrPath);
    // The first records, worked by hand: provider 12-3456, fiscal year 2004092 to 2005090,
    // the program's revision 0 plus one, created 15 June 2005 (day 166) at 14:06.
    EXPECT_TRUE(ecr.startsWith("1           1   123456200409220050902K47P0012005166" "2012275\r\n"
                               "1           2       14:06\r\n"));
    // The provider's name loses its accent.
    EXPECT_TRUE(ecr.contains("\r\n3S000001    1    1  MERCY CLINICA" + QByteArray(23, ' ') + "\r\n"));
    EXPECT_TRUE(ecr.contains("\r\n3S000003    6    1" + QByteArray(13, ' ') + "-1234\r\n"));
    for (const char c : ecr) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 32 && c <= 126)) << int(c);
    const QByteArray pi = fileBytes(res.piPath);
    EXPECT_TRUE(pi.contains("Mercy Clinica"));
    for (const char c : pi) EXPECT_TRUE(c == '\r' || c == '\n' || c == 12 || c == 1 || c == 2 || (c >= 32 && c <= 126));
    expectGoldenBytes(__FILE__, "CM123456.05A", ecr);
    expectGoldenBytes(__FILE__, "PI123456.05A", pi);
}

TEST_F(EcrBuild, TheLogSwitchFileInTheReportFolderIsHonoured) {
    QFile(r.file("hcfafp.log")).open(QIODevice::WriteOnly);
    auto sealer = std::make_shared<RecordingSealer>();
    SealerScope sealing(sealer);
    ASSERT_TRUE(build().built);
    ASSERT_EQ(sealer->calls.size(), 2u);
    EXPECT_EQ(sealer->calls[0].log, r.file("hcfafp.log"));
    EXPECT_EQ(sealer->calls[1].log, r.file("hcfafp.log"));
    EXPECT_EQ(QString::fromLatin1(fileBytes(r.file("hcfafp.log"))).count(" status 0 "), 2);

    // A switch file beside the ECR file but not beside the report file does not count.
    QFile::remove(r.file("hcfafp.log"));
    QDir(r.dir.path()).mkpath("out");
    QFile(r.file("out/hcfafp.log")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(build("out/CM123456.05A").built);
    ASSERT_EQ(sealer->calls.size(), 4u);
    EXPECT_EQ(sealer->calls[2].log, "");
    // The seal is put on the file while it still has a name of the build's own.
    EXPECT_TRUE(QRegularExpression("\\A" + QRegularExpression::escape(r.file("out/.CM123456.05A.")) +
                                   "[A-Za-z0-9]{6}\\.brevane-new\\z")
                    .match(sealer->calls[2].path)
                    .hasMatch())
        << sealer->calls[2].path.toStdString();
    EXPECT_TRUE(QFile::exists(r.file("out/PI123456.05A")));
}

// The seal takes a path of at most 249 characters: the name the file is filed under, which the
// seal's log names, not the hidden name 20 characters longer that the file has while it is
// sealed. A folder whose final paths fit is built in; one a character longer is refused before
// the wait for the whole minute, saying why, and nothing is written.
TEST_F(EcrBuild, TheSealsLimitIsOnTheFinalNamesAndIsToldBeforeTheBuild) {
    QFile(r.file("hcfafp.log")).open(QIODevice::WriteOnly);
    auto sealer = std::make_shared<RecordingSealer>();
    SealerScope sealing(sealer);
    // A folder below the report's that brings the final paths to 249 characters.
    const QString name = "CM123456.05A";
    const QString deep = QString(249 - r.dir.path().size() - 2 - name.size(), 'd');
    ASSERT_TRUE(QDir(r.dir.path()).mkpath(deep));
    const QString ecr = r.file(deep + "/" + name);
    ASSERT_EQ(ecr.size(), 249);
    ASSERT_TRUE(build(deep + "/" + name).built);
    EXPECT_TRUE(QFile::exists(ecr));
    EXPECT_TRUE(QFile::exists(r.file(deep + "/PI123456.05A")));
    ASSERT_EQ(sealer->calls.size(), 2u);
    EXPECT_GT(sealer->calls[0].path.size(), 249);
    EXPECT_EQ(sealer->calls[0].finalPath, ecr);
    EXPECT_EQ(sealer->calls[1].finalPath, r.file(deep + "/PI123456.05A"));
    const QString log = QString::fromLatin1(fileBytes(r.file("hcfafp.log")));
    EXPECT_TRUE(log.contains(" status 0 " + ecr + "\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(" status 0 " + r.file(deep + "/PI123456.05A") + "\r\n")) << log.toStdString();
    EXPECT_FALSE(log.contains("brevane-new"));

    const QString deeper = deep + "e";
    ASSERT_TRUE(QDir(r.dir.path()).mkpath(deeper));
    statuses.clear();
    // A clock that is not at a whole minute, so that a build that got as far as the wait shows it.
    clock = std::make_shared<TickingClock>(QDateTime(QDate(2005, 6, 15), QTime(14, 5, 37)));
    EXPECT_FALSE(build(deeper + "/" + name).built);
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].title, "ECR File Not Built");
    EXPECT_EQ(r.scope.user->boxes[0].prompt,
              QString("The path of the ECR file, %1, is 250 characters long, and the finger-print routine that seals "
                      "it takes at most 249.  Choose a folder with a shorter path, or a shorter name.")
                  .arg(r.file(deeper + "/" + name)));
    EXPECT_TRUE(statuses.filter("Waiting").isEmpty()) << statuses.join(" | ").toStdString();
    EXPECT_TRUE(QDir(r.file(deeper)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(sealer->calls.size(), 2u);
}

// A seal's log whose name holds a symbolic link or a named pipe gets no line: the link is not
// followed, and the pipe neither waited on without a reader nor written to with one. The build
// finishes and says once, in its messages, why the log has no line.
TEST_F(EcrBuild, ASealLogThatIsNoFileIsToldAndTheBuildGoesOn) {
    auto window = std::make_shared<RecordingWindow>();
    WindowScope showing(window);
    // Without an accent to name, the build has nothing else to say.
    ws().db().exec("UPDATE Sp1 SET Col_1 = 'Mercy Clinica' WHERE LineNum = 1");
    const QString log = r.file("hcfafp.log");
    const QString notes = r.file("notes.txt");
    writeFileBytes(notes, "the preparer's notes\r\n");
    int reader = -1;
    const struct {
        const char* kind;
        bool withReader;
    } cases[] = {{"a symbolic link", false}, {"a named pipe", false}, {"a named pipe", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.withReader ? ", with a reader" : ""));
        QFile::remove(log);
        if (std::string(c.kind) == "a symbolic link") {
            ASSERT_TRUE(QFile::link(notes, log));
        } else {
            ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
            if (c.withReader) reader = ::open(QFile::encodeName(log).constData(), O_RDONLY | O_NONBLOCK);
        }
        window->shown.clear();
        ASSERT_TRUE(build().built);
        ASSERT_EQ(window->shown.size(), 1u);
        QStringList said;
        for (const auto& row : window->shown[0].rows) said << row.message;
        const QString told = QString("The seal's log %1 is %2, not a file: the seal's line was not written to it.");
        EXPECT_EQ(said, QStringList{told.arg(log, c.kind)});
        EXPECT_EQ(fileBytes(notes), "the preparer's notes\r\n");
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0);
            ::close(reader);
            reader = -1;
        }
    }
}

// The build on a report opened through the counting file layer, which counts the engine's syncs
// and spares its writes from a disk limit.
struct CountingFromTheStart {
    CountingFileLayer counting;
};
class EcrBuildCounted : CountingFromTheStart, public EcrBuild {};

// A limit on a file's size that leaves no room for the build's first file is named as that limit;
// nothing of the build is left on the disk.
TEST_F(EcrBuildCounted, NoRoomForTheFirstFileIsNamed) {
    {
        const FileSizeLimit noRoom(0, true);
        EXPECT_FALSE(build().built);
    }
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    const QString prompt = r.scope.user->boxes.back().prompt;
    EXPECT_TRUE(prompt.endsWith("The files of this build could not be made in " + r.dir.path() +
                                ": the limit on a file's size is reached.  Raise that limit, or copy the report to a "
                                "disk that takes larger files, then try again."))
        << prompt.toStdString();
    EXPECT_TRUE(r.madeFiles().isEmpty());
}

TEST_F(EcrBuild, ASealFailureStopsTheBuildAndLeavesNoFile) {
    SealerScope sealing(std::make_shared<RefusingSealer>());
    EXPECT_FALSE(build().built);
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].prompt, "Invalid file format, please call Fennrow Systems, Inc.");
    EXPECT_EQ(r.scope.user->boxes[0].title, "Finger print error");
    EXPECT_EQ(r.scope.user->boxes[0].buttons, mb::Critical);
    EXPECT_TRUE(r.madeFiles().isEmpty()) << r.madeFiles().join(" ").toStdString();
    EXPECT_TRUE(r.printer->jobs.empty());
    EXPECT_EQ(menus, std::vector<bool>({false, true}));
}

// Seals a file on a disk that takes no byte more than the file holds as the seal begins (a limit on
// a file's size for the while of the seal): its records cannot be written.
class SealerWithoutRoom : public StandInFingerPrinter {
public:
    explicit SealerWithoutRoom(FingerPrinter::Mode failing) : failing_(failing) {}
    Seal seal(const QString& path, const QString& finalPath, Mode mode, const QString& log) override {
        if (mode != failing_) return StandInFingerPrinter::seal(path, finalPath, mode, log);
        const FileSizeLimit noRoom(static_cast<rlim_t>(QFileInfo(path).size()));
        return StandInFingerPrinter::seal(path, finalPath, mode, log);
    }

private:
    FingerPrinter::Mode failing_;
};

// A seal the disk refuses to take is a file not written, told as the build's other writes are,
// naming the file and what ran out; "Finger print error" is for a seal that failed itself. Nothing
// of the build is left.
TEST_F(EcrBuild, ASealTheDiskRefusesIsToldAsAFileNotWritten) {
    for (const auto& [mode, file] : {std::pair{FingerPrinter::EcrFile, "ECR file CM123456.05A"},
                                     std::pair{FingerPrinter::PrintImageFile, "print-image file PI123456.05A"}}) {
        SCOPED_TRACE(file);
        r.scope.user->boxes.clear();
        SealerScope sealing(std::make_shared<SealerWithoutRoom>(mode));
        EXPECT_FALSE(build().built);
        ASSERT_EQ(r.scope.user->boxes.size(), 1u);
        EXPECT_EQ(r.scope.user->boxes[0].title, "ECR File Not Built");
        const QString named = QString(file).section(' ', 0, -2) + ' ' + r.file(QString(file).section(' ', -1));
        EXPECT_EQ(r.scope.user->boxes[0].prompt,
                  "The ECR file could not be built, and no ECR or print-image file of this build was kept.\n\nThe " +
                      named +
                      " could not be written: the limit on a file's size is reached.  Raise that limit, or copy the "
                      "report to a disk that takes larger files, then try again.");
        const QStringList left = QDir(r.dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        EXPECT_EQ(left, QStringList{"Mercy.CRF"});
    }
}

TEST_F(EcrBuild, AFailureHalfWayLeavesNoFileAndAnEarlierFileAsItWas) {
    writeFileBytes(r.file("CM123456.05A"), "earlier build\r\n");
    // S Part III's table has lost its amount column: its records cannot be read.
    ws().db().exec("DROP TABLE Sp3");
    ws().db().exec("CREATE TABLE Sp3 (LineNum)");
    EXPECT_FALSE(build().built);
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].title, "ECR File Not Built");
    EXPECT_TRUE(r.scope.user->boxes[0].prompt.startsWith("The ECR file could not be built, and no ECR or "
                                                         "print-image file of this build was kept."));
    EXPECT_EQ(r.madeFiles(), QStringList({"CM123456.05A"}));
    EXPECT_EQ(fileBytes(r.file("CM123456.05A")), "earlier build\r\n");
    EXPECT_EQ(menus, std::vector<bool>({false, true}));
}

// A report damaged on the disk while it is open (a page of a table, or an index whose pages are well
// formed but whose entry names another row, which only the whole check finds) is never filed: the
// build checks the whole file within the read it builds from, says what is wrong and what to do,
// makes no file and writes nothing to the report.
TEST_F(EcrBuild, ADamagedReportIsNeverFiled) {
    for (const Damage damage : {Damage::TablePageBytes, Damage::IndexPage}) {
        SCOPED_TRACE(DamageName(damage));
        EcrReport report;
        ws().db().exec("SELECT count(*) FROM Sp3");
        DamageFile(report.path(), damage, "Sp3");
        TellConnectionsTheFileChanged(report.path());
        const QByteArray before = fileBytes(report.path());
        EcrBuildSurroundings around;
        around.clock = clock;
        around.waitTickMs = 0;
        EXPECT_FALSE(BuildEcrFiles(report.file("CM123456.05A"), around).built);
        ASSERT_EQ(report.scope.user->boxes.size(), 1u);
        EXPECT_EQ(report.scope.user->boxes[0].title, "ECR File Not Built");
        const QString prompt = report.scope.user->boxes[0].prompt;
        // A page the build's first reads cannot read stops it as any read of a damaged file does.
        if (damage == Damage::IndexPage) {
            EXPECT_TRUE(prompt.startsWith("The report file " + report.path() + " is damaged (")) << prompt.toStdString();
            EXPECT_TRUE(prompt.endsWith("), so no ECR file is built from it: what it holds cannot be believed.  It is "
                                        "left as it is.  Open a backup of the report, or a copy of it kept elsewhere, "
                                        "and build the ECR file from that."))
                << prompt.toStdString();
        } else {
            EXPECT_TRUE(prompt.endsWith("The report file " + report.path() + " cannot be read: it is damaged.  Close "
                                        "it, then open a copy of the report kept elsewhere (a backup); the damaged "
                                        "file is left as it is."))
                << prompt.toStdString();
        }
        EXPECT_TRUE(report.madeFiles().isEmpty()) << report.madeFiles().join(" ").toStdString();
        EXPECT_EQ(fileBytes(report.path()), before);
    }
}

TEST_F(EcrBuild, ACharacterWithoutAPlainFormIsReportedWhereItStandsAndStopsTheBuild) {
    ws().db().exec("UPDATE CostCenters SET CCName = ? WHERE LineNum = 9", {QString::fromUtf8("Caf\u00e9 \u20ac")});
    EXPECT_FALSE(build().built);
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].prompt,
              QString::fromUtf8("The cost center of line 9 holds the character \"\u20ac\", which an ECR file cannot "
                                "carry (the agency accepts plain letters, digits and punctuation only).  Change it "
                                "and build the ECR file again."));
    EXPECT_TRUE(r.madeFiles().isEmpty());

    // In a cell of a worksheet the message names the worksheet, the line and the column.
    ws().db().exec("UPDATE CostCenters SET CCName = 'Cafe' WHERE LineNum = 9");
    ws().db().exec("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 1.01", {QString::fromUtf8("M\u00f8llegade 4")});
    EXPECT_FALSE(build().built);
    ASSERT_EQ(r.scope.user->boxes.size(), 2u);
    EXPECT_TRUE(r.scope.user->boxes[1].prompt.startsWith(
        QString::fromUtf8("Worksheet S  Part-1, line 1.01, column 1 holds the character \"\u00d8\"")))
        << r.scope.user->boxes[1].prompt.toStdString();

    // A character that cannot be seen, as pasted text brings it, is named by its code.
    ws().db().exec("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 1.01", {QString::fromUtf8("12\u00a0Elm St")});
    EXPECT_FALSE(build().built);
    ASSERT_EQ(r.scope.user->boxes.size(), 3u);
    EXPECT_TRUE(r.scope.user->boxes[2].prompt.startsWith(
        "Worksheet S  Part-1, line 1.01, column 1 holds an invisible character (U+00A0), which an ECR file"))
        << r.scope.user->boxes[2].prompt.toStdString();
}

// Without an accented letter the print-image file replaces nothing: the build's log holds the
// records' messages alone.
void withoutAccents() { ws().db().exec("UPDATE Sp1 SET Col_1 = 'Mercy Clinica' WHERE LineNum = 1"); }

TEST_F(EcrBuild, AWorksheetWhoseTableIsMissingIsLoggedAndPassedOver) {
    withoutAccents();
    ASSERT_TRUE(runCatalogueMake("G"));
    ws().db().exec("UPDATE G SET Col_1 = 300 WHERE LineNum = 1");
    ws().db().exec("DROP TABLE G");
    ASSERT_TRUE(build().built);
    const auto log = logRows("ECRErrLog");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, "W");
    EXPECT_EQ(log[0].form, "G");
    EXPECT_FALSE(fileBytes(r.file("CM123456.05A")).contains("3G000000"));
}

namespace {

// Worksheet C with components of line 30 that hold charges typed on them (30.01 on, after those
// there are): the records log a warning for each.
void addWarnedComponents(int count) {
    ASSERT_TRUE(ws().db().tableExists("C") || runCatalogueMake("C"));
    const int there = ws().db().scalar("SELECT count(*) FROM C WHERE CCNum > 30 AND CCNum < 31").toInt();
    for (int i = there + 1; i <= there + count; ++i)
        ws().db().exec("INSERT INTO C (CCNum, CCName, Total_2) VALUES (?, 'Clinic annex', 100)", {30 + i / 100.0});
}

}  // namespace

// The log of the records goes to the report file in one piece, and only when there is something
// to keep: a build that logs nothing over the empty log of the build before writes nothing to the
// report and waits for no disk; forty warnings (the log of one warning made anew) cost no disk
// sync more than one, and the preparer sees every one of them.
TEST_F(EcrBuildCounted, TheRecordsLogCostsNoDiskSyncPerLine) {
    auto window = std::make_shared<RecordingWindow>();
    WindowScope windowScope(window);
    withoutAccents();
    addWarnedComponents(0);
    // A report has the logs' tables from New on (or from its first open by this version): its
    // first build writes nothing to it either.
    MakeReportLogs();
    long long before = DiskSyncs();
    ASSERT_TRUE(build().built);
    ASSERT_TRUE(build().built);
    EXPECT_EQ(DiskSyncs(), before);
    EXPECT_TRUE(window->shown.empty());

    addWarnedComponents(1);
    before = DiskSyncs();
    ASSERT_TRUE(build().built);
    const long long oneWarning = DiskSyncs() - before;
    EXPECT_GT(oneWarning, 0);
    ASSERT_EQ(window->shown.size(), 1u);
    EXPECT_EQ(window->shown[0].rows.size(), 1u);

    addWarnedComponents(39);
    before = DiskSyncs();
    ASSERT_TRUE(build().built);
    EXPECT_EQ(DiskSyncs() - before, oneWarning);
    ASSERT_EQ(window->shown.size(), 2u);
    EXPECT_EQ(window->shown[1].process, "ECR");
    ASSERT_EQ(window->shown[1].rows.size(), 40u);
    EXPECT_EQ(window->shown[1].rows[39].message,
              "Worksheet C line 30.40 is a component of line 30; the ECR file reports line 30 only, which does not "
              "carry the entries of line 30.40.");
    // Nothing of the build is left open on the report's connection.
    EXPECT_NE(sqlite3_get_autocommit(ws().db().handle()), 0);
}

// A build that stops part-way keeps in the report file what it logged before it stopped,
// whatever stopped it.
TEST_F(EcrBuild, WhatWasLoggedBeforeAFailureIsKeptInTheReportFile) {
    addWarnedComponents(3);
    const QStringList failures[] = {
        // S Part I, after C in the records' order, holds a character without a plain form.
        {QString::fromUtf8("UPDATE Sp1 SET Col_1 = 'M\u00f8llegade 4' WHERE LineNum = 1.01")},
        // S Part III's table has lost its amount column: its records cannot be read.
        {"UPDATE Sp1 SET Col_1 = 'Main St' WHERE LineNum = 1.01", "DROP TABLE Sp3", "CREATE TABLE Sp3 (LineNum)"},
    };
    for (const QStringList& failure : failures) {
        SCOPED_TRACE(failure.join("; ").toStdString());
        for (const QString& sql : failure) ws().db().exec(sql);
        const size_t boxes = r.scope.user->boxes.size();
        EXPECT_FALSE(build().built);
        ASSERT_EQ(r.scope.user->boxes.size(), boxes + 1);
        EXPECT_EQ(r.scope.user->boxes.back().title, "ECR File Not Built");
        EXPECT_NE(sqlite3_get_autocommit(ws().db().handle()), 0);
        // Read by a connection of its own: the rows are in the file, not in an open transaction.
        auto reader = db::Database::openReport(r.path(), db::Database::Mode::ReadOnly);
        const auto rows = reader->query("SELECT ErrLevel, ErrForm, ErrMessage FROM ECRErrLog ORDER BY rowid");
        ASSERT_EQ(rows.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rows[i][0].toString(), "W");
            EXPECT_EQ(rows[i][1].toString(), "C");
            EXPECT_EQ(rows[i][2].toString(), QString("Worksheet C line 30.0%1 is a component of line 30; the ECR file "
                                                     "reports line 30 only, which does not carry the entries of line "
                                                     "30.0%1.")
                                                 .arg(i + 1));
        }
    }
}

// When what was logged before a failure cannot be written either (another program reads the
// report just then), the failure and the lost messages are both told.
TEST_F(EcrBuild, MessagesThatCannotBeKeptAfterAFailureAreToldWithIt) {
    addWarnedComponents(3);
    ws().db().exec(QString::fromUtf8("UPDATE Sp1 SET Col_1 = 'M\u00f8llegade 4' WHERE LineNum = 1.01"));
    const BusyTimeout shortWait(100);
    ws().CrfDatabase = db::Database::openReport(r.path());
    auto reader = db::Database::openReport(r.path(), db::Database::Mode::ReadOnly);
    reader->exec("BEGIN");
    reader->scalar("SELECT count(*) FROM Master");
    EXPECT_FALSE(build().built);
    reader->exec("ROLLBACK");
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].title, "ECR File Not Built");
    const QString prompt = r.scope.user->boxes[0].prompt;
    EXPECT_TRUE(prompt.contains("Worksheet S  Part-1, line 1.01, column 1 holds the character")) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains("\n\nThe messages logged before it could not be kept in the report file either: "))
        << prompt.toStdString();
    EXPECT_NE(sqlite3_get_autocommit(ws().db().handle()), 0);
    EXPECT_TRUE(r.madeFiles().isEmpty());
}

}  // namespace brevane::test

namespace brevane::test {

TEST_F(EcrBuild, AKilledWorksheetWritesNoRecords) {
    r.scope.clock->advance(60);
    EditWorksheets("Sp3", "Kill");
    ASSERT_TRUE(build().built);
    const QByteArray ecr = fileBytes(r.file("CM123456.05A"));
    EXPECT_TRUE(ecr.contains("\r\n3S000001"));
    EXPECT_FALSE(ecr.contains("3S000003"));
}

TEST(EcrSealStandIn, SealsTheFileItCanReadAndRefusesWhatTheRoutineCouldNotTake) {
    QTemporaryDir dir;
    const QString path = dir.filePath("PI123456.05A");
    writeFileBytes(path, "page\r\n");
    StandInFingerPrinter sealer;
    const auto s = sealer.seal(path, path, FingerPrinter::PrintImageFile, {});
    EXPECT_EQ(s.status, 0);
    // SHA-256 of "page\r\n", the mode 1 and the length 6.
    EXPECT_EQ(s.text, QString::fromLatin1(QCryptographicHash::hash("page\r\n", QCryptographicHash::Sha256)
                                              .toHex()
                                              .toUpper()) +
                          "1" + "00000000006");
    EXPECT_EQ(fileBytes(path), "page\r\n" + SealRecords(s.text));
    for (const QByteArray& line : SealRecords(s.text).split('\n'))
        EXPECT_LE(line.size(), 61);

    EXPECT_EQ(sealer.seal(dir.filePath("missing"), dir.filePath("missing"), FingerPrinter::EcrFile, {}).status, 1);

    // The routine's limit is on the name the file is filed under, not on the hidden name it is
    // sealed under beside it: 249 characters pass, 250 do not.
    const QString hidden = dir.filePath("." + QString(240 - dir.path().size(), 'x') + ".Ab12Cd.brevane-new");
    writeFileBytes(hidden, "page\r\n");
    ASSERT_GT(hidden.size(), 249);
    const QString longest = dir.filePath(QString(248 - dir.path().size(), 'x'));
    ASSERT_EQ(longest.size(), 249);
    EXPECT_EQ(sealer.seal(hidden, longest, FingerPrinter::EcrFile, {}).status, 0);
    EXPECT_EQ(sealer.seal(hidden, longest + "x", FingerPrinter::EcrFile, {}).status, 2);
}

// The seal text of known files, their digests worked out by another program (sha256sum):
// whatever computes the digest, the text stays what it was. The largest file spans more than
// one block of the reading.
TEST(EcrSealStandIn, TheSealTextOfAKnownFileIsUnchanged) {
    const struct {
        QByteArray bytes;
        FingerPrinter::Mode mode;
        const char* text;
    } cases[] = {
        {"", FingerPrinter::EcrFile, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855" "0" "00000000000"},
        {"page\r\n", FingerPrinter::PrintImageFile,
         "02BC415539848CD72B4DBE5FD00431110ABC63CA1DBB150FF5749FFD10E4EE35" "1" "00000000006"},
        {QByteArray("3S000001    1    1  MERCY CLINICA\r\n").repeated(40000), FingerPrinter::EcrFile,
         "B1C3D86C22D3000E1E6BF71D31A8C279B79D6F971CAD212FDA40DBCECF2DC121" "0" "00001400000"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const QString path = dir.filePath("CM123456.05A");
        writeFileBytes(path, c.bytes);
        const auto s = StandInFingerPrinter().seal(path, path, c.mode, {});
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(fileBytes(path), c.bytes + SealRecords(c.text));
    }
}

// The steps after the whole-report print, which hides the status line when it ends, show
// their own: the end of the print-image file's writing and the check of its characters, then its seal.
TEST_F(EcrBuild, TheStatusLineShowsTheStepWhileThePrintImageFileIsCheckedAndSealed) {
    struct SealerSeeingTheStatus : StandInFingerPrinter {
        const QStringList* statuses = nullptr;
        QStringList shown;
        Seal seal(const QString& path, const QString& finalPath, Mode mode, const QString& log) override {
            shown << statuses->last();
            return StandInFingerPrinter::seal(path, finalPath, mode, log);
        }
    };
    auto sealer = std::make_shared<SealerSeeingTheStatus>();
    sealer->statuses = &statuses;
    SealerScope sealing(sealer);
    ASSERT_TRUE(build().built);
    EXPECT_EQ(sealer->shown, QStringList({"Producing Type 4 Record (Finger Print)",
                                          "Producing Type 4 Record (Finger Print) Of The PI File"}));
    const qsizetype printed = statuses.indexOf(" Printing completed.");
    ASSERT_GE(printed, 0);
    EXPECT_EQ(statuses.mid(printed + 1, 4), QStringList({"", "Check The PI File",
                                                         "Producing Type 4 Record (Finger Print) Of The PI File",
                                                         "Print The Sp1 Worksheet"}));
}

// A seal reads its whole file (hundreds of megabytes for the print-image file of the largest
// report) while the windows paint.
TEST_F(EcrBuild, TheWindowsPaintWhileAFileIsSealed) {
    std::atomic<int> yields{0};
    yield = [&yields] { ++yields; };
    struct SealerWatchingTheWindows : StandInFingerPrinter {
        std::atomic<int>* yields = nullptr;
        std::vector<bool> painted;
        Seal seal(const QString& path, const QString& finalPath, Mode mode, const QString& log) override {
            const int before = *yields;
            for (int i = 0; i < 300 && *yields < before + 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            painted.push_back(*yields >= before + 2);
            return StandInFingerPrinter::seal(path, finalPath, mode, log);
        }
    };
    auto sealer = std::make_shared<SealerWatchingTheWindows>();
    sealer->yields = &yields;
    SealerScope sealing(sealer);
    ASSERT_TRUE(build().built);
    EXPECT_EQ(sealer->painted, (std::vector<bool>{true, true}));
}

// The build runs on the thread of the windows and the commands: every yield it makes, every step
// of the pair's change of names (the earlier pair's removal included) and every step of the file
// layer. Only what touches nothing of that thread runs beside it, while it yields: the engine's
// check of the report and the seals.
TEST_F(EcrBuild, ThePairsStepsAndEveryYieldRunOnTheWindowsThread) {
    writeFileBytes(r.file("CM123456.05A"), "earlier ecr\r\n");
    writeFileBytes(r.file("PI123456.05A"), "earlier print\r\n");
    const std::thread::id windows = std::this_thread::get_id();
    std::mutex m;
    std::map<QString, std::set<std::thread::id>> ranOn;
    const auto record = [&](const QString& what) {
        const std::lock_guard<std::mutex> lock(m);
        ranOn[what].insert(std::this_thread::get_id());
    };
    yield = [&] { record("yield"); };
    EcrPairHooks::beforeStep = [&](const QString& step) { record(step.section(' ', 0, 0)); };
    FileStepHooks::before = [&](const char* step, const QString&) { record(QString("file ") + step); };
    struct SealerSeeingTheThread : StandInFingerPrinter {
        std::function<void(const QString&)> record;
        Seal seal(const QString& path, const QString& finalPath, Mode mode, const QString& log) override {
            record("seal");
            return StandInFingerPrinter::seal(path, finalPath, mode, log);
        }
    };
    auto sealer = std::make_shared<SealerSeeingTheThread>();
    sealer->record = record;
    SealerScope sealing(sealer);
    const bool built = build().built;
    EcrPairHooks::beforeStep = nullptr;
    FileStepHooks::before = nullptr;
    ASSERT_TRUE(built);
    for (const char* what : {"yield", "journal", "aside", "name", "remove", "file write", "file sync", "file rename"}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(ranOn[what], std::set<std::thread::id>{windows});
    }
    EXPECT_FALSE(ranOn["seal"].empty());
    EXPECT_EQ(ranOn["seal"].count(windows), 0u);
}

// The earlier pair goes only when a complete, sealed new pair has taken its place; once it
// has, a failure of the S print keeps it and says what failed.
TEST_F(EcrBuild, AFailedSPrintKeepsTheNewPairInPlaceAndSaysWhatFailed) {
    writeFileBytes(r.file("CM123456.05A"), "earlier ecr\r\n");
    writeFileBytes(r.file("PI123456.05A"), "earlier print\r\n");
    // The S print's file cannot be made: a folder has its name.
    ASSERT_TRUE(QDir(r.dir.path()).mkdir("SS123456.prt"));
    const EcrBuildResult res = build();
    EXPECT_FALSE(res.built);
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    const auto& box = r.scope.user->boxes[0];
    EXPECT_EQ(box.title, "S Parts I to III Not Printed");
    EXPECT_TRUE(box.prompt.startsWith("The ECR file " + r.file("CM123456.05A") + " and its print-image file " +
                                      r.file("PI123456.05A") +
                                      " are built, sealed and in place, but S Parts I to III, which carry their "
                                      "creation time and encryption texts, could not be printed:\n\nThe print file " +
                                      r.file("SS123456.prt") + " is a folder, not a file; it is not replaced."))
        << box.prompt.toStdString();
    const QByteArray ecr = fileBytes(r.file("CM123456.05A"));
    EXPECT_TRUE(ecr.startsWith("1           1   123456"));
    EXPECT_TRUE(ecr.endsWith(SealRecords(res.ecrText)));
    EXPECT_TRUE(fileBytes(r.file("PI123456.05A")).endsWith(SealRecords(res.piText)));
    EXPECT_EQ(QFileInfo(r.file("CM123456.05A")).lastModified(), res.creationTime);
    EXPECT_EQ(QFileInfo(r.file("PI123456.05A")).lastModified(), res.creationTime);
    EXPECT_EQ(menus, std::vector<bool>({false, true}));
}

// Another program holds the report once the pair is in place, so that S Parts I to III cannot be
// read to be printed: one box says so under the title of a held file, and says what is in place
// without saying that nothing was changed.
TEST_F(EcrBuild, AnSPrintStoppedByAHeldFileSaysThePairIsInPlace) {
    const BusyTimeout shortWait(20);
    db::Database::allowHeldFileWaitAgain();
    ws().CrfDatabase = db::Database::openReport(r.path());  // which takes the short wait
    std::unique_ptr<db::Database> other;
    // Taken as the pair's last step ends, before S Parts I to III are read.
    EcrPairHooks::beforeStep = [&](const QString& step) {
        if (!step.startsWith("remove journal")) return;
        other = db::Database::openReport(r.path());
        other->exec("BEGIN EXCLUSIVE");
    };
    const auto unhook = qScopeGuard([] { EcrPairHooks::beforeStep = nullptr; });
    const EcrBuildResult res = build();
    ASSERT_TRUE(other);
    other->exec("ROLLBACK");
    EXPECT_FALSE(res.built);
    ASSERT_EQ(r.scope.user->boxes.size(), 1u);
    EXPECT_EQ(r.scope.user->boxes[0].title, "Error: CRF In Use");
    EXPECT_EQ(r.scope.user->boxes[0].prompt,
              "The ECR file " + r.file("CM123456.05A") + " and its print-image file " + r.file("PI123456.05A") +
                  " are built, sealed and in place, but S Parts I to III, which carry their creation time and "
                  "encryption texts, could not be printed: the file " + r.path() +
                  " is in use by another program (a backup or a database browser, for instance), which held it "
                  "longer than Brevane 2088 waits.\n\nBuild the ECR file again once that program has let the file "
                  "go.");
    EXPECT_TRUE(fileBytes(r.file("CM123456.05A")).endsWith(SealRecords(res.ecrText)));
    EXPECT_TRUE(fileBytes(r.file("PI123456.05A")).endsWith(SealRecords(res.piText)));
}

// A change written once the pair has taken its names, before S Parts I to III are read, is never
// printed under the files' creation time and seals: the pair stays in place, the print is not
// made, and one box says why, whether another program wrote it or this one.
TEST_F(EcrBuild, AChangeWrittenBeforeTheSPrintIsNotPrintedWithTheFiles) {
    const auto unhook = qScopeGuard([] { EcrPairHooks::beforeStep = nullptr; });
    for (const bool outside : {true, false}) {
        SCOPED_TRACE(outside ? "another program" : "this program");
        r.scope.user->boxes.clear();
        r.printer->jobs.clear();
        // This program's own change closes the gate of what the checks read.
        onlyChecked = !outside;
        if (onlyChecked) {
            EcrGate::markChecked();
            EcrGate::open();
            ASSERT_TRUE(EcrGate::isOpen());
        }
        EcrPairHooks::beforeStep = [this, outside](const QString& step) {
            if (!step.startsWith("remove journal")) return;
            const QString change = "UPDATE Sp3 SET Title18 = -4321 WHERE LineNum = 6";
            if (outside)
                db::Database::openReport(r.path())->exec(change);
            else
                ws().db().exec(change);
        };
        const EcrBuildResult res = build();
        EXPECT_FALSE(res.built);
        ASSERT_EQ(r.scope.user->boxes.size(), 1u);
        EXPECT_EQ(r.scope.user->boxes[0].title, "S Parts I to III Not Printed");
        EXPECT_EQ(r.scope.user->boxes[0].prompt,
                  "The ECR file " + r.file("CM123456.05A") + " and its print-image file " + r.file("PI123456.05A") +
                      " are built, sealed and in place, but S Parts I to III, which carry their creation time and "
                      "encryption texts, could not be printed: the report file was changed after they were built, "
                      "and the print would show what they do not hold.\n\nCalculate Entire CRF again, then build "
                      "the ECR file again.");
        EXPECT_TRUE(r.printer->jobs.empty());
        EXPECT_FALSE(QFile::exists(r.file("SS123456.prt")));
        EXPECT_TRUE(fileBytes(r.file("CM123456.05A")).endsWith(SealRecords(res.ecrText)));
        EXPECT_TRUE(fileBytes(r.file("PI123456.05A")).endsWith(SealRecords(res.piText)));
        EXPECT_EQ(menus.back(), true);
    }
}

// Each accented letter the print-image file carries without its accent is named in the
// build's messages (View Messages, shown once with the records' own), one line for each
// character and place.
TEST_F(EcrBuild, ThePrintImageFileSaysWhatItReplaced) {
    auto window = std::make_shared<RecordingWindow>();
    WindowScope showing(window);
    addWarnedComponents(2);
    ws().db().exec("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 1", {QString::fromUtf8("Cl\u00ednica Se\u00f1or")});
    ASSERT_TRUE(build().built);
    // Where the name stands in the print-image file, plain: "Clinica Senor", its "i" the third
    // letter and its "n" the eleventh.
    QStringList expected;
    const QList<QByteArray> lines = fileBytes(r.file("PI123456.05A")).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromLatin1(lines[i]);
        const qsizetype at = line.indexOf("Clinica Senor");
        if (at < 0) continue;
        const QString was = line.trimmed().replace("Clinica Senor", QString::fromUtf8("Cl\u00ednica Se\u00f1or"));
        for (const auto& [column, letter, plain] :
             {std::tuple{at + 3, QString::fromUtf8("\u00ed"), "i"},
              std::tuple{at + 11, QString::fromUtf8("\u00f1"), "n"}})
            expected << QString("Line %1 of the print-image file (\"%2\"), column %3: \"%4\" is written as \"%5\", as "
                                "the agency accepts plain letters only.")
                            .arg(i + 1)
                            .arg(was)
                            .arg(column)
                            .arg(letter, plain);
    }
    ASSERT_FALSE(expected.isEmpty());
    QStringList logged;
    for (const LoggedRow& row : logRows(ProcessLogTable("ECR")))
        if (row.message.startsWith("Line ")) {
            logged << row.message;
            EXPECT_EQ(row.level, "I");
        }
    EXPECT_EQ(logged, expected);
    // The messages window shows the records' two warnings and these, once.
    ASSERT_EQ(window->shown.size(), 1u);
    EXPECT_EQ(window->shown[0].process, "ECR");
    EXPECT_EQ(window->shown[0].rows.size(), size_t(logged.size() + 2));
}

// A character the print's code page cannot hold would become "?" in the print-image file: it
// stops the build, named where it stands (a character beyond the basic plane by its whole code).
TEST_F(EcrBuild, ACharacterOutsideThePrintsCodePageStopsTheBuild) {
    ASSERT_TRUE(runCatalogueMake("G"));
    ASSERT_TRUE(runCatalogueMake("A3"));
    const struct {
        const char* sql;
        QString text;
        const char* worksheet;
        QString character;
    } cases[] = {
        {"UPDATE HeaderLines SET LineText = ? WHERE LineNum = 1", QString::fromUtf8("Prepared by \u03a9mega LLC"), "S",
         QString::fromUtf8("the character \"\u03a9\"")},
        {"UPDATE HeaderLines SET LineText = ? WHERE LineNum = 1", QString::fromUtf8("Mercy \u200fWest"), "S",
         "an invisible character (U+200F)"},
        {"UPDATE G SET Description = ? WHERE LineNum = 20", QString::fromUtf8("Gift shop \U0001F600"), "G",
         QString::fromUtf8("the character \"\U0001F600\" (U+1F600)")},
        {"UPDATE A3 SET Description = ? WHERE LineNum = 5", QString::fromUtf8("Rental \u4e2d\u6587"), "A-3",
         QString::fromUtf8("the character \"\u4e2d\"")},
    };
    auto& d = ws().db();
    const db::Value g20 = d.scalar("SELECT Description FROM G WHERE LineNum = 20");
    const db::Value a35 = d.scalar("SELECT Description FROM A3 WHERE LineNum = 5");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        d.exec("UPDATE HeaderLines SET LineText = NULL");
        d.exec("UPDATE G SET Description = ? WHERE LineNum = 20", {g20});
        d.exec("UPDATE A3 SET Description = ? WHERE LineNum = 5", {a35});
        d.exec(c.sql, {c.text});
        const size_t before = r.scope.user->boxes.size();
        EXPECT_FALSE(build().built);
        ASSERT_EQ(r.scope.user->boxes.size(), before + 1);
        const auto& box = r.scope.user->boxes.back();
        EXPECT_EQ(box.title, "ECR File Not Built");
        const QRegularExpression expected(
            "\\ALine \\d+ of the print-image file, in worksheet " + QRegularExpression::escape(c.worksheet) +
            " \\(\".*" + QRegularExpression::escape(c.text.left(6)) + ".*\"\\), holds " +
            QRegularExpression::escape(c.character) +
            ", which the print-image file cannot carry \\(the agency accepts plain letters, digits and punctuation "
            "only\\)\\.  Change it and build the ECR file again\\.\\z");
        EXPECT_TRUE(expected.match(box.prompt).hasMatch()) << box.prompt.toStdString();
        EXPECT_TRUE(r.madeFiles().isEmpty()) << r.madeFiles().join(" ").toStdString();
    }
}

// An amount wider than its field would lose its leading digits or its sign: it stops the
// build, named by worksheet, line and column. One that just fits is written whole.
TEST_F(EcrBuild, AnAmountWiderThanItsFieldStopsTheBuild) {
    const struct {
        const char* sql;
        double value;
        const char* expected;  // the message's start; empty when the build goes through
    } cases[] = {
        {"UPDATE Sp3 SET Title18 = ? WHERE LineNum = 6", -1234567890123456.0,
         "Worksheet S  Part-3, line 6, column 1 holds -1234567890123456, which is wider than its field in the ECR "
         "file (16 characters)"},
        {"UPDATE S1 SET Amount = ? WHERE LineNum = 1", 1e16,
         "Worksheet S-1, line 1, column 2 holds 10000000000000000, which is wider than its field in the ECR file (16 "
         "characters)"},
        // A code of the cost-center list, as wide as the field's own rule lets it be.
        {"UPDATE CostCenters SET CCGroup = ? WHERE LineNum = 5", -32000.0,
         "The cost center of line 5 holds -32000, which is wider than its field in the ECR file (4 characters)"},
        {"UPDATE CostCenters SET StatCode = ? WHERE LineNum = 5", 12.0,
         "The cost center of line 5, label 6 holds 12, which is wider than its field in the ECR file (1 characters)"},
        {"UPDATE Sp3 SET Title18 = ? WHERE LineNum = 6", -999999999999999.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ws().db().exec("UPDATE S1 SET Amount = 5000 WHERE LineNum = 1");
        ws().db().exec("UPDATE CostCenters SET CCGroup = 500, StatCode = 1 WHERE LineNum = 5");
        ws().db().exec(c.sql, {c.value});
        const size_t before = r.scope.user->boxes.size();
        const EcrBuildResult res = build();
        if (*c.expected == 0) {
            ASSERT_TRUE(res.built);
            EXPECT_TRUE(fileBytes(res.ecrPath).contains("\r\n3S000003    6    1  -999999999999999\r\n"));
            continue;
        }
        EXPECT_FALSE(res.built);
        ASSERT_EQ(r.scope.user->boxes.size(), before + 1);
        EXPECT_EQ(r.scope.user->boxes.back().title, "ECR File Not Built");
        EXPECT_TRUE(r.scope.user->boxes.back().prompt.startsWith(c.expected))
            << r.scope.user->boxes.back().prompt.toStdString();
        EXPECT_TRUE(r.madeFiles().isEmpty()) << r.madeFiles().join(" ").toStdString();
    }
}

// An amount that is no finite number (infinity, which the database took from another program's
// write) is never written into the ECR file as "inf": it stops the build, named by worksheet,
// line and column.
TEST_F(EcrBuild, AnAmountThatIsNoFiniteNumberStopsTheBuild) {
    for (const char* amount : {"9e999", "-9e999"}) {
        SCOPED_TRACE(amount);
        ws().db().exec(QStringLiteral("UPDATE Sp3 SET Title18 = %1 WHERE LineNum = 6").arg(amount));
        const size_t before = r.scope.user->boxes.size();
        EXPECT_FALSE(build().built);
        ASSERT_EQ(r.scope.user->boxes.size(), before + 1);
        EXPECT_EQ(r.scope.user->boxes.back().title, "ECR File Not Built");
        EXPECT_TRUE(r.scope.user->boxes.back().prompt.startsWith(
            QStringLiteral("Worksheet S  Part-3, line 6, column 1 holds %1, which is no finite number and no amount an "
                           "ECR file can carry.  Correct it and build the ECR file again.")
                .arg(amount[0] == '-' ? "-inf" : "inf")))
            << r.scope.user->boxes.back().prompt.toStdString();
        EXPECT_TRUE(r.madeFiles().isEmpty());
    }
}

// A disk that fills during the build is named as full, with the file that could not be
// written; nothing of the build is left on it.
TEST_F(EcrBuild, AFullDiskIsNamedWithTheFileThatCouldNotBeWritten) {
    const struct {
        int kilobytes;
        const char* file;
    } cases[] = {{4, "The ECR file %1/CM123456.05A"}, {12, "The print-image file %1/PI123456.05A"}};
    for (const auto& c : cases) {
        const QString folder = r.file(QString("disk%1").arg(c.kilobytes));
        SmallDisk disk(folder, c.kilobytes);
        if (!disk.mounted()) GTEST_SKIP() << "a small file system cannot be mounted here";
        const size_t before = r.scope.user->boxes.size();
        EXPECT_FALSE(build(QString("disk%1/CM123456.05A").arg(c.kilobytes)).built);
        ASSERT_EQ(r.scope.user->boxes.size(), before + 1);
        const QString prompt = r.scope.user->boxes.back().prompt;
        EXPECT_TRUE(prompt.endsWith(QString(c.file).arg(folder) +
                                    " could not be written: the disk is full.  Free room on that disk, then try "
                                    "again."))
            << prompt.toStdString();
        EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

}  // namespace brevane::test
