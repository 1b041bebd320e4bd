#include "support/settings_apart.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <linux/magic.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

using brevane::test::TemporaryFolder;

bool inMemory(const QString& folder) {
    struct statfs fs {};
    return ::statfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

qint64 bytesFree(const QString& folder) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return 0;
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
}

// One folder for the whole run, where ChooseTemporaryFolder puts it, removed at its end: TMPDIR
// names it for the tests and the programs they start. Whatever a test leaves behind (a lock or a
// settings file written after its own folder went) goes with it, also from a folder the person
// running the tests chose.
std::unique_ptr<QTemporaryDir> temporaryFolderOfItsOwn() {
    const QString memory = QStringLiteral("/dev/shm");
    brevane::test::TemporaryFolderFacts facts;
    facts.tmpdirSet = !qEnvironmentVariableIsEmpty("TMPDIR");
    facts.systemFolderInMemory = !facts.tmpdirSet && inMemory(QDir::tempPath());
    facts.memoryUsable = inMemory(memory) && ::access(QFile::encodeName(memory).constData(), W_OK | X_OK) == 0;
    facts.memoryFree = facts.memoryUsable ? bytesFree(memory) : 0;
    QString parent;
    switch (ChooseTemporaryFolder(facts)) {
    case TemporaryFolder::Memory: parent = memory; break;
    case TemporaryFolder::Chosen:  // the system's temporary folder is the one TMPDIR names
    case TemporaryFolder::System: parent = QDir::tempPath(); break;
    }
    auto folder = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/brevane-tests-XXXXXX"));
    if (!folder->isValid()) return nullptr;
    qputenv("TMPDIR", QFile::encodeName(folder->path()));
    return folder;
}

}  // namespace

// Every test program runs inside a QApplication (windows are drawn off screen in tests).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const std::unique_ptr<QTemporaryDir> temporary = temporaryFolderOfItsOwn();
    int result = 0;
    {
        QApplication app(argc, argv);
        const brevane::test::SettingsApart settings;
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
