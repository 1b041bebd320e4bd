#pragma once

#include <QSettings>
#include <QTemporaryDir>

namespace brevane::test {

// While it lives, the program's settings (the user's scope, in either format) are kept in a
// folder of its own, never in the user's settings file: a test or benchmark program that builds
// an ECR file or opens a report writes the folders it remembers there. A test may point them
// elsewhere still.
class SettingsApart {
public:
    SettingsApart() {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, dir_.path());
    }
    SettingsApart(const SettingsApart&) = delete;
    SettingsApart& operator=(const SettingsApart&) = delete;

private:
    QTemporaryDir dir_;
};

}  // namespace brevane::test
