#pragma once

#include "app/windows/main_window.h"
#include "app/windows/main_commands.h"
#include "core/working_state.h"
#include "shell/startup.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane::test {

// Keeps the program's settings, program folder and lock file in a temporary folder, so
// that no test reads or writes the real user's settings.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath(QStringLiteral("config"));
        QDir(dir_.path()).mkpath(QStringLiteral("program"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath(QStringLiteral("config")));
        ws() = WorkingState{};
    }
    void TearDown() override { ws() = WorkingState{}; }

    QString programFolder() const { return dir_.filePath(QStringLiteral("program")); }
    QString lockPath() const { return dir_.filePath(QStringLiteral("run/brevane2088.lock")); }
    QString configFolder() const { return dir_.filePath(QStringLiteral("config")); }

    // How a test starts the main window: no splash wait, this test's own folders.
    StartupOptions quickStart(int splashWaitMs = 0) const {
        StartupOptions o;
        o.splashWaitMs = splashWaitMs;
        o.programFolder = programFolder();
        o.lockPath = lockPath();
        return o;
    }
    // Starts the main window so and gives it the program's commands; false when it would not start.
    bool startMainWindow(frmMain& w) const {
        if (!w.startUp(quickStart())) return false;
        InstallMainWindowCommands(w);
        return true;
    }

    void writeProgramFile(const QString& name, const QByteArray& bytes) {
        QFile f(QDir(programFolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The settings as the settings file holds them, read back without the program's code.
    QString storedSetting(const QString& application, const QString& key) {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brevane"), application);
        return s.value(key).toString();
    }
    void storeSetting(const QString& application, const QString& key, const QString& value) {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brevane"), application);
        s.setValue(key, value);
        s.sync();
    }

private:
    QTemporaryDir dir_;
};

}  // namespace brevane::test
