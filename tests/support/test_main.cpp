#include "support/settings_apart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

bool inMemory(const QString& folder) {
    struct statfs fs {};
    return ::statfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

// The tests make, sync, rename and remove thousands of small files (reports, journals, prints),
// and every sync of a file on a disk waits for the disk: their temporary folders, and those of the
// programs they start, go to a file system in memory where the system has one and the temporary
// folder is not there already. One folder for the whole run, removed at its end.
std::unique_ptr<QTemporaryDir> temporaryFolderInMemory() {
    const QString memory = QStringLiteral("/dev/shm");
    if (inMemory(QDir::tempPath()) || !inMemory(memory) || ::access("/dev/shm", W_OK | X_OK) != 0) return nullptr;
    auto folder = std::make_unique<QTemporaryDir>(memory + QStringLiteral("/brevane-tests-XXXXXX"));
    if (!folder->isValid()) return nullptr;
    qputenv("TMPDIR", QFile::encodeName(folder->path()));
    return folder;
}

}  // namespace

// Every test program runs inside a QApplication (windows are drawn off screen in tests).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    const std::unique_ptr<QTemporaryDir> temporary = temporaryFolderInMemory();
    int result = 0;
    {
        QApplication app(argc, argv);
        const brevane::test::SettingsApart settings;
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
