#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace brevane {

// The per-user settings store: text values kept under an application name, a section and
// a key. Reading an absent key gives the caller's default. Each application name is one
// settings file of the user's configuration folder, each section a group in it; that file alone
// is read. The file is written only when a value changes.
QString GetSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue);
void SaveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value);

// Every key of a section with its value.
std::map<QString, QString> SectionSettings(const QString& application, const QString& section);
// Changes a section in one write: each value where it differs from the stored one, and the
// removed keys; nothing is written when nothing changes.
void UpdateSettings(const QString& application, const QString& section, const std::map<QString, QString>& values,
                    const QStringList& removed = {});

// A settings file that is no regular file (a named pipe, a folder, a device) or far larger than
// the program writes one is not read, nor written over: reading gives the defaults, and nothing
// set is kept while it stands. Each such file of the program's, as a sentence for the preparer
// that names it, says why and what to do; none when every settings file is read.
QStringList SettingsFilesNotRead();

// Hints: values the program keeps only to spare itself work later (the marks of the reports it
// closed), which it may lose without harm: a lost hint costs the work it would have spared. A
// list of hints (key and value, most recent first) is kept in a file of its own beside the
// application's settings file, so that writing one does not rewrite the settings, and each write
// replaces the file whole without waiting for the disk: a crash may take back the last writes
// or leave no hint, never a hint half written. A key or value holding a tab or a line break is
// not kept. A file that cannot be read reads as no hint, and so does anything under the name that
// is not a regular file (a named pipe or a device is not even opened) or a file far larger than
// the program writes one (it is not read); nor is such a name replaced.
using Hints = std::vector<std::pair<QString, QString>>;
Hints ReadHints(const QString& application, const QString& name);
void SaveHints(const QString& application, const QString& name, const Hints& hints);

namespace setting {
inline const QString kApplication = QStringLiteral("Brevane 2088");
inline const QString kStartup = QStringLiteral("Startup");
inline const QString kDebug = QStringLiteral("Debug");
inline const QString kCrfLoc = QStringLiteral("CRFLoc");
inline const QString kPrintApplication = QStringLiteral("Brevane");
inline const QString kPrinting = QStringLiteral("Printing");
inline const QString kPrintQuality = QStringLiteral("PrintQuality");
}  // namespace setting

// Debug mode is on only when the setting reads exactly "True" (case counts).
bool DebugSettingOn();

// The folder of the last report file opened, or "None".
QString LastReportFolder();
void SaveLastReportFolder(const QString& folder);
// Remembers the folder of a report opened, made or saved under a new name as the last report's;
// one on removable media is not: the medium may be gone next time.
void RememberReportFolder(const QString& reportPath);
// The folder the report file dialogs (Open, Save As, New, Import) start in: that of the last
// report while it is a folder, else the open report's, else the user's home folder.
QString ReportDialogFolder();

// True when printing is set to high quality (the setting reads exactly "True"; absent
// counts as "True").
bool HighQualityPrinting();

}  // namespace brevane
