// Hints are kept apart from the settings and may be lost, but a hint read back is always one
// that was written whole.

#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace brevane;

namespace {

class HintsTest : public ::testing::Test {
protected:
    // The settings of this test alone, in a folder of its own.
    void SetUp() override { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path()); }
    // The files the settings folder holds now, with their folders' names.
    QStringList files() const {
        QStringList found;
        for (const QString& sub : QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& f : QDir(dir.filePath(sub)).entryList(QDir::Files | QDir::Hidden))
                found << sub + QLatin1Char('/') + f;
        return found;
    }
    QTemporaryDir dir;
};

const QString kApp = QStringLiteral("Hints Test");

// Written and read back in their order, in a file of their own: the settings file is neither
// made nor rewritten for them. A key or value that would break the list's lines is not kept.
TEST_F(HintsTest, AreReadBackAsWrittenBesideTheSettings) {
    SaveHints(kApp, QStringLiteral("Marks"),
              {{QStringLiteral("b2"), QStringLiteral("7 8 9")},
               {QStringLiteral("a1"), QStringLiteral("1 2 3")},
               {QStringLiteral("tab\tkey"), QStringLiteral("x")},
               {QStringLiteral("c3"), QStringLiteral("two\nlines")}});
    const Hints expected{{QStringLiteral("b2"), QStringLiteral("7 8 9")}, {QStringLiteral("a1"), QStringLiteral("1 2 3")}};
    EXPECT_EQ(ReadHints(kApp, QStringLiteral("Marks")), expected);
    EXPECT_TRUE(ReadHints(kApp, QStringLiteral("Other")).empty());
    ASSERT_EQ(files().size(), 1) << files().join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(files()[0].endsWith(QLatin1String(".ini")));

    SaveSetting(kApp, QStringLiteral("Startup"), QStringLiteral("CRFLoc"), QStringLiteral("/reports"));
    SaveHints(kApp, QStringLiteral("Marks"), {{QStringLiteral("a1"), QStringLiteral("4 5 6")}});
    EXPECT_EQ(ReadHints(kApp, QStringLiteral("Marks")), (Hints{{QStringLiteral("a1"), QStringLiteral("4 5 6")}}));
    EXPECT_EQ(GetSetting(kApp, QStringLiteral("Startup"), QStringLiteral("CRFLoc"), {}), QStringLiteral("/reports"));
    EXPECT_EQ(files().size(), 2);
}

// A file cut short (a crash before the disk had it all) gives back its whole lines alone; one
// that lost its heading, or holds something else, gives none.
TEST_F(HintsTest, AFileCutShortGivesItsWholeLinesAlone) {
    SaveHints(kApp, QStringLiteral("Marks"),
              {{QStringLiteral("a1"), QStringLiteral("1 2 3")}, {QStringLiteral("b2"), QStringLiteral("4 5 6")}});
    ASSERT_EQ(files().size(), 1);
    QFile f(dir.filePath(files()[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    // Cut within the last value: "4 5" could pass for a mark of its own.
    ASSERT_TRUE(f.resize(whole.size() - 3));
    EXPECT_EQ(ReadHints(kApp, QStringLiteral("Marks")), (Hints{{QStringLiteral("a1"), QStringLiteral("1 2 3")}}));
    ASSERT_TRUE(f.resize(0));
    f.seek(0);
    f.write(QByteArray(whole.size(), '\0'));
    f.flush();
    EXPECT_TRUE(ReadHints(kApp, QStringLiteral("Marks")).empty());
}

// The sentence the preparer reads of a settings file that is not read.
QString notReadText(const QString& path, const QString& what) {
    return QStringLiteral("The settings file %1 %2, so Brevane 2088 does not read it and works with its default "
                          "settings; what it would remember (the folder of the last report, the printer chosen) is "
                          "not kept while that stands there.  It is left as it is: remove it, and Brevane 2088 makes "
                          "a new settings file.")
        .arg(path, what);
}

// A named pipe under the settings file's name is not opened (the program would wait on it until
// some other program wrote to it), and a file of 150 MB is not read (that took half a minute):
// the defaults hold, nothing set is written over either, and each is named, with what it is,
// for the preparer. Once it is gone, the settings are kept again.
TEST_F(HintsTest, ASettingsFileThatIsAPipeOrHugeIsNeitherReadNorWrittenOver) {
    const QString app = setting::kApplication;
    const QString file = dir.filePath(QStringLiteral("Brevane/Brevane 2088.ini"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Brevane"))));
    EXPECT_TRUE(SettingsFilesNotRead().isEmpty());

    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    auto read = std::async(std::launch::async, [&] {
        return GetSetting(app, setting::kStartup, setting::kCrfLoc, QStringLiteral("None"));
    });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A writer lets the waiting read go, so that the test ends.
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY);
        ::close(fd);
        FAIL() << "the settings were read from the named pipe";
    }
    EXPECT_EQ(read.get(), QStringLiteral("None"));
    SaveSetting(app, setting::kStartup, setting::kCrfLoc, QStringLiteral("/reports"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(SettingsFilesNotRead(), QStringList{notReadText(file, QStringLiteral("is a named pipe, not a file"))});
    ASSERT_EQ(::unlink(QFile::encodeName(file).constData()), 0);

    // 150 MB of nothing but a hole: its size is what counts.
    {
        QFile huge(file);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.write("[Startup]\nCRFLoc=/elsewhere\n") > 0);
        ASSERT_TRUE(huge.resize(150LL * 1024 * 1024));
    }
    const QDateTime written = QFileInfo(file).lastModified();
    EXPECT_EQ(GetSetting(app, setting::kStartup, setting::kCrfLoc, QStringLiteral("None")), QStringLiteral("None"));
    SaveSetting(app, setting::kStartup, setting::kCrfLoc, QStringLiteral("/reports"));
    EXPECT_EQ(QFileInfo(file).size(), 150LL * 1024 * 1024);
    EXPECT_EQ(QFileInfo(file).lastModified(), written);
    EXPECT_EQ(SettingsFilesNotRead(),
              QStringList{notReadText(
                  file, QStringLiteral("holds 150 MB, far more than the few kilobytes Brevane 2088 writes to one"))});

    ASSERT_TRUE(QFile::remove(file));
    SaveSetting(app, setting::kStartup, setting::kCrfLoc, QStringLiteral("/reports"));
    EXPECT_EQ(GetSetting(app, setting::kStartup, setting::kCrfLoc, QStringLiteral("None")), QStringLiteral("/reports"));
    EXPECT_TRUE(SettingsFilesNotRead().isEmpty());
}

}  // namespace
