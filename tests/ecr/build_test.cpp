#include "core/logs.h"
#include "core/registry.h"
#include "core/print/print_engine.h"
#include "ecr/ecr_build.h"
#include "ecr/fingerprint.h"
#include "ecr_report.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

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
    Seal seal(const QString&, Mode, bool) override { return {1, QString(76, 'Z')}; }
};

// Records what the stand-in is asked to seal.
class RecordingSealer : public StandInFingerPrinter {
public:
    struct Call {
        QString path;
        Mode mode;
        bool logSwitch;
        QByteArray lastLine;
    };
    Seal seal(const QString& path, Mode mode, bool logSwitch) override {
        const QByteArray bytes = fileBytes(path);
        calls.push_back({path, mode, logSwitch, bytes.mid(bytes.lastIndexOf("\r\n", bytes.size() - 3) + 2)});
        return StandInFingerPrinter::seal(path, mode, logSwitch);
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
        return BuildEcrFiles(r.file(name), around);
    }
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
    EXPECT_EQ(statuses.value(23), "Producing Type 2");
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
    EXPECT_FALSE(sealer->calls[0].logSwitch);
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
    EXPECT_TRUE(sealer->calls[0].logSwitch);
    EXPECT_TRUE(sealer->calls[1].logSwitch);
    EXPECT_EQ(QString::fromLatin1(fileBytes(r.file("hcfafp.log"))).count(" status 0 "), 2);

    // A switch file beside the ECR file but not beside the report file does not count.
    QFile::remove(r.file("hcfafp.log"));
    QDir(r.dir.path()).mkpath("out");
    QFile(r.file("out/hcfafp.log")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(build("out/CM123456.05A").built);
    ASSERT_EQ(sealer->calls.size(), 4u);
    EXPECT_FALSE(sealer->calls[2].logSwitch);
    EXPECT_EQ(sealer->calls[2].path, r.file("out/CM123456.05A.partial"));
    EXPECT_TRUE(QFile::exists(r.file("out/PI123456.05A")));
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

TEST_F(EcrBuild, AWorksheetWhoseTableIsMissingIsLoggedAndPassedOver) {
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
    const auto s = sealer.seal(path, FingerPrinter::PrintImageFile, false);
    EXPECT_EQ(s.status, 0);
    // SHA-256 of "page\r\n", the mode 1 and the length 6.
    EXPECT_EQ(s.text, QString::fromLatin1(QCryptographicHash::hash("page\r\n", QCryptographicHash::Sha256)
                                              .toHex()
                                              .toUpper()) +
                          "1" + "00000000006");
    EXPECT_EQ(fileBytes(path), "page\r\n" + SealRecords(s.text));
    for (const QByteArray& line : SealRecords(s.text).split('\n'))
        EXPECT_LE(line.size(), 61);

    EXPECT_EQ(sealer.seal(dir.filePath("missing"), FingerPrinter::EcrFile, false).status, 1);
    const QString longPath = dir.filePath(QString(250 - dir.path().size(), 'x'));
    EXPECT_EQ(sealer.seal(longPath, FingerPrinter::EcrFile, false).status, 2);
}

}  // namespace brevane::test
