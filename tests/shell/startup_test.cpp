/*
 * Checks what the shell reads, writes and shows around its start: stored settings, the print
 * title, captions, the scrolling help text and the lock that admits one copy at a time. The suites
 * built on ShellTest work in its temporary folders and go to the settings file directly, so a
 * routine is measured against what is stored and not against its own reading. RunFocusRoutine
 * leaves its results in the shared working state, which the fixture resets around each test. The
 * scroll tests need neither folder nor clock, since they call tick() themselves.
 */
#include "core/settings.h"
#include "shell/startup.h"
#include "shell_fixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>

namespace brevane::test {
namespace {

using StartupSettings = ShellTest;

TEST_F(StartupSettings, DebugModeFollowsTheExactTextTrue) {
    struct Case {
        const char* stored;  // nullptr: the key is absent
        bool debug;
    };
    // The absent case has to come first: a stored key stays in the file for the later rounds.
    // "true" follows "True" so that the routine must also clear a flag the round before had set.
    for (const Case c : {Case{nullptr, false}, Case{"True", true}, Case{"true", false}, Case{"TRUE", false},
                         Case{"False", false}, Case{" True", false}}) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        if (c.stored) storeSetting(QStringLiteral("Brevane 2088"), QStringLiteral("Startup/Debug"), c.stored);
        RunFocusRoutine(programFolder());
        EXPECT_EQ(ws().DebugMode, c.debug);
    }
}

TEST_F(StartupSettings, PrintTitleComesFromTheFirstLineOfTheTitleFile) {
    RunFocusRoutine(programFolder());
    EXPECT_EQ(ws().PrintTitleFirm, QStringLiteral("The Fennrow Systems, Inc."));

    struct Case {
        QByteArray file;
        QString title;
    };
    // An empty file gives the same title as no file at all, the line end "\r\n" is not part of the
    // title, and a line without an end still counts.
    for (const Case& c : {Case{"", QStringLiteral("The Fennrow Systems, Inc.")},
                          Case{"Harbor Cost Consultants\r\nSecond line\r\n", QStringLiteral("Harbor Cost Consultants")},
                          Case{"Only line", QStringLiteral("Only line")}}) {
        SCOPED_TRACE(c.file.constData());
        writeProgramFile(QStringLiteral("PrtTitle.txt"), c.file);
        // Without this the empty file would pass on the default title left by the run above.
        ws().PrintTitleFirm = QStringLiteral("stale");
        RunFocusRoutine(programFolder());
        EXPECT_EQ(ws().PrintTitleFirm, c.title);
    }
}

// The caption names what the next switch would do, so it reads "Off" while the setting is on.
// SwitchHighQualityPrinting returns the caption that holds after the switch.
TEST_F(StartupSettings, HighQualitySwitchFlipsTheSettingAndNamesTheNextAction) {
    // Absent counts as high quality.
    EXPECT_EQ(HighQualityCaption(), QStringLiteral("Turn High Quality Printing Off"));
    EXPECT_EQ(SwitchHighQualityPrinting(), QStringLiteral("Turn High Quality Printing On"));
    EXPECT_EQ(storedSetting(QStringLiteral("Brevane"), QStringLiteral("Printing/PrintQuality")), QStringLiteral("False"));
    EXPECT_EQ(SwitchHighQualityPrinting(), QStringLiteral("Turn High Quality Printing Off"));
    EXPECT_EQ(storedSetting(QStringLiteral("Brevane"), QStringLiteral("Printing/PrintQuality")), QStringLiteral("True"));

    // Anything but "True" is off, and switching it turns printing on.
    storeSetting(QStringLiteral("Brevane"), QStringLiteral("Printing/PrintQuality"), QStringLiteral("true"));
    EXPECT_EQ(HighQualityCaption(), QStringLiteral("Turn High Quality Printing On"));
    SwitchHighQualityPrinting();
    EXPECT_EQ(storedSetting(QStringLiteral("Brevane"), QStringLiteral("Printing/PrintQuality")), QStringLiteral("True"));
}

TEST_F(StartupSettings, SettingsKeepTheirApplicationsApart) {
    // With no folder stored the answer is the word "None", not an empty string.
    EXPECT_EQ(LastReportFolder(), QStringLiteral("None"));
    SaveLastReportFolder(QStringLiteral("/home/prep/reports"));
    EXPECT_EQ(storedSetting(QStringLiteral("Brevane 2088"), QStringLiteral("Startup/CRFLoc")),
              QStringLiteral("/home/prep/reports"));
    // The print quality lives under the other application name.
    storeSetting(QStringLiteral("Brevane 2088"), QStringLiteral("Printing/PrintQuality"), QStringLiteral("False"));
    // The "False" just stored must not be seen here: under its own application the key is still
    // absent, which counts as high quality.
    EXPECT_TRUE(HighQualityPrinting());
}

TEST_F(StartupSettings, CaptionsOfTheMainWindow) {
    // The fixture has reset the working state, so the version is put there before the captions are
    // asked for.
    ws().VersionText = VersionText();
    EXPECT_EQ(ws().VersionText, QStringLiteral("1.0.0"));
    EXPECT_EQ(MainWindowCaption(), QStringLiteral("Fennrow System Inc.'s Brevane 2088 (V1.0.0)"));
    EXPECT_EQ(MainWindowCaptionWithFile(QStringLiteral("MERCY.CRF")),
              QStringLiteral("Fennrow System Inc.'s Brevane 2088 (V1.0.0) -- MERCY.CRF"));
    // This caption carries no version, unlike the two above.
    EXPECT_EQ(NewReportCaption(QStringLiteral("MERCY.CRF")),
              QStringLiteral("Fennrow System Inc.'s Brevane 2088 -- MERCY.CRF"));
}

TEST(StartupTexts, SecondCopyRefusal) {
    EXPECT_EQ(SecondCopyTitle(), QStringLiteral("Attempt to Run Multiple Copies of Brevane 2088-92"));
    EXPECT_EQ(SecondCopyText(),
              QStringLiteral("A copy of Brevane 2088-92 is already running.  Only one copy may be run at a time.  "
                             "After leaving this message box, this copy of Brevane 2088-92 will shut down.  Then, "
                             "you may [1] use the already running copy, [2] shut down the already running copy and "
                             "then restart it, or [3] call Fennrow Systems for additional assistance."));
    EXPECT_EQ(SplashWaitMs(false), 3000);
    EXPECT_EQ(SplashWaitMs(true), 0);
}

int leadingLines(const QString& text) {
    int n = 0;
    while (n < text.size() && text.at(n) == QLatin1Char('\n')) ++n;
    return n;
}

// Tick n leaves 15 - n blank lines in front: 14 after the first, 0 after the fifteenth. tick()
// returns true on ticks 2 to 15 and false on the first, on the one that stops the timer and after
// that.
TEST(HelpScrollTicks, TextShowsOnTheSecondTickAndStandsAfterFifteen) {
    HelpScroll s;
    s.start();
    EXPECT_FALSE(s.tick());  // tick 1: 14 blank lines in front, still hidden
    EXPECT_EQ(s.stateWord, QStringLiteral("Running"));
    EXPECT_EQ(leadingLines(s.text), 14);
    EXPECT_TRUE(s.tick());   // tick 2: shown, one line up
    EXPECT_EQ(leadingLines(s.text), 13);
    for (int tick = 3; tick <= 15; ++tick) EXPECT_TRUE(s.tick()) << tick;
    EXPECT_EQ(s.text, kHelpText);
    EXPECT_EQ(s.interval, 100);
    EXPECT_FALSE(s.tick());  // tick 16 finds nothing to remove and stops the timer
    EXPECT_EQ(s.interval, 0);
    EXPECT_EQ(s.stateWord, QString());
    EXPECT_FALSE(s.tick());
    EXPECT_EQ(s.text, kHelpText);
}

TEST(HelpScrollTicks, StoppedPutsTheTextInPlaceAtOnceAndTheNextStartScrollsAgain) {
    HelpScroll s;
    s.start();
    for (int i = 0; i < 5; ++i) s.tick();
    EXPECT_EQ(leadingLines(s.text), 10);
    // The request is carried out by the next tick, which drops the ten remaining lines together.
    s.requestStop();
    EXPECT_FALSE(s.tick());
    EXPECT_EQ(s.text, kHelpText);
    EXPECT_EQ(s.interval, 0);

    s.start();
    s.tick();
    EXPECT_EQ(leadingLines(s.text), 14);
}

TEST(HelpScrollTicks, OpenBeforeTheStoppingTickStillScrollsFromFourteenLines) {
    HelpScroll s;
    s.start();
    for (int i = 0; i < 5; ++i) s.tick();  // 10 blank lines still in front
    s.requestStop();                       // closed ...
    // Starting again must cancel the pending stop and begin afresh: a stop still in force would
    // leave 0 blank lines after the next tick, and a scroll merely continued would leave 9.
    s.start();                             // ... and opened again before the timer ticked
    EXPECT_FALSE(s.tick());
    EXPECT_EQ(leadingLines(s.text), 14);
    for (int tick = 2; tick <= 15; ++tick) EXPECT_TRUE(s.tick()) << tick;
    EXPECT_EQ(s.text, kHelpText);
}

using SingleCopy = ShellTest;

TEST_F(SingleCopy, SecondLockIsRefusedUntilTheFirstCopyEnds) {
    // Held by pointer so that the first lock can be destroyed, and thereby released, in the middle
    // of the test.
    auto first = std::make_unique<SingleCopyLock>(lockPath());
    ASSERT_TRUE(first->acquire());
    SingleCopyLock second(lockPath());
    EXPECT_FALSE(second.acquire());
    first.reset();
    EXPECT_TRUE(second.acquire());
}

TEST_F(SingleCopy, LockOfACopyThatNoLongerRunsDoesNotBlock) {
    // A process that has ended: its lock is what a crashed copy leaves behind.
    QProcess p;
    // The shell prints its own process number; once it has finished, that number belongs to a
    // process that has ended.
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(p.waitForFinished());
    const QByteArray pid = p.readAllStandardOutput().trimmed();
    ASSERT_FALSE(pid.isEmpty());
    QDir().mkpath(QFileInfo(lockPath()).absolutePath());
    QFile f(lockPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The host name is this machine's, because a process number can be checked only on the machine
    // that gave it.
    f.write(pid + "\nbrevane2088\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    // Closing flushes the buffered bytes, so the lock finds the whole content on disk.
    f.close();

    SingleCopyLock next(lockPath());
    EXPECT_TRUE(next.acquire());
}

}  // namespace
}  // namespace brevane::test
