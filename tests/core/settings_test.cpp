// Hints are kept apart from the settings and may be lost, but a hint read back is always one
// that was written whole.

#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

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

}  // namespace
