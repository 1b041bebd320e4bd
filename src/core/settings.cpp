#include "core/settings.h"

#include <QSettings>

namespace brevane {

namespace {

// Every application name of the program keeps its file in one folder of the user's
// configuration, so that the program's settings stay together.
constexpr auto kSettingsFolder = "Brevane";

QString keyPath(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

}  // namespace

QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue) {
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kSettingsFolder), application);
    return s.value(keyPath(section, key), defaultValue).toString();
}

void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value) {
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kSettingsFolder), application);
    s.setValue(keyPath(section, key), value);
    s.sync();
}

bool DebugSettingOn() {
    return GetSetting(setting::kApplication, setting::kStartup, setting::kDebug, QStringLiteral("False")) ==
           QLatin1String("True");
}

QString LastReportFolder() {
    return GetSetting(setting::kApplication, setting::kStartup, setting::kCrfLoc, QStringLiteral("None"));
}

void SaveLastReportFolder(const QString& folder) {
    SaveSetting(setting::kApplication, setting::kStartup, setting::kCrfLoc, folder);
}

bool HighQualityPrinting() {
    return GetSetting(setting::kPrintApplication, setting::kPrinting, setting::kPrintQuality,
                      QStringLiteral("True")) == QLatin1String("True");
}

}  // namespace brevane
