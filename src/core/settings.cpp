#include "core/settings.h"

#include <QSettings>

namespace brevane {

namespace {

// Every application name of the program keeps its file in one folder of the user's
// configuration, so that the program's settings stay together.
constexpr auto kSettingsFolder = "Brevane";

QString keyPath(const QString& section, const QString& key) { return section + QLatin1Char('/') + key; }

// The settings file of an application name. It is written when synced or closed, and only once
// something was set or removed.
class SettingsFile : public QSettings {
public:
    explicit SettingsFile(const QString& application)
        : QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kSettingsFolder), application) {}
};

}  // namespace

QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue) {
    return SettingsFile(application).value(keyPath(section, key), defaultValue).toString();
}

void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value) {
    UpdateSettings(application, section, {{key, value}});
}

std::map<QString, QString> SectionSettings(const QString& application, const QString& section) {
    SettingsFile s(application);
    s.beginGroup(section);
    std::map<QString, QString> out;
    for (const QString& key : s.childKeys()) out[key] = s.value(key).toString();
    return out;
}

void UpdateSettings(const QString& application, const QString& section, const std::map<QString, QString>& values,
                    const QStringList& removed) {
    SettingsFile s(application);
    s.beginGroup(section);
    bool changed = false;
    for (const auto& [key, value] : values) {
        if (s.contains(key) && s.value(key).toString() == value) continue;
        s.setValue(key, value);
        changed = true;
    }
    for (const QString& key : removed) {
        if (!s.contains(key)) continue;
        s.remove(key);
        changed = true;
    }
    s.endGroup();
    if (changed) s.sync();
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
