/*
 * Supplies the start-up pieces of a Qt desktop program: window captions, the print title, the help
 * file path, the scrolling help text and the lock that limits each user to one running copy. The
 * caption and focus functions share state through ws(), so its version text has to be filled in
 * before a main window caption is built. HelpScroll is driven by repeated ticks from its owner,
 * while SingleCopyLock holds its lock for as long as the object lives.
 */
#include "shell/startup.h"

#include "core/working_state.h"
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTextStream>

#include <unistd.h>

namespace brevane {

QString VersionText() {
    return QStringLiteral("%1.%2.%3").arg(BREVANE_VERSION_MAJOR).arg(BREVANE_VERSION_MINOR).arg(BREVANE_VERSION_PATCH);
}

// The default title stands in for a file that can't be opened or holds nothing. A file whose first
// line is blank still counts as a title and gives an empty string.
QString ReadPrintTitle(const QString& programFolder) {
    QFile f(QDir(programFolder).filePath(kPrintTitleFile));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return kDefaultPrintTitle;
    QTextStream in(&f);
    if (in.atEnd()) return kDefaultPrintTitle;  // an empty file holds no line
    return in.readLine();
}

void RunFocusRoutine(const QString& programFolder) {
    ws().DebugMode = DebugSettingOn();
    ws().PrintTitleFirm = ReadPrintTitle(programFolder);
}

// Reads the version stored in ws(), not the VersionText() function, so an unset value shows as
// "(V)".
QString MainWindowCaption() {
    return QStringLiteral("Fennrow System Inc.'s Brevane 2088 (V") + ws().VersionText + QLatin1Char(')');
}

QString MainWindowCaptionWithFile(const QString& fileTitle) {
    return MainWindowCaption() + QStringLiteral(" -- ") + fileTitle;
}

QString NewReportCaption(const QString& fileTitle) {
    return QStringLiteral("Fennrow System Inc.'s Brevane 2088 -- ") + fileTitle;
}

// The caption names what a click will do, so it is the opposite of the present state: "Off" while
// high quality is on.
QString HighQualityCaption() {
    return HighQualityPrinting() ? QStringLiteral("Turn High Quality Printing Off")
                                 : QStringLiteral("Turn High Quality Printing On");
}

QString SwitchHighQualityPrinting() {
    const bool wasOn = HighQualityPrinting();
    SaveSetting(setting::kPrintApplication, setting::kPrinting, setting::kPrintQuality,
                wasOn ? QStringLiteral("False") : QStringLiteral("True"));
    // Asks for the state again after the save instead of flipping wasOn.
    return HighQualityCaption();
}

QString SecondCopyTitle() { return QStringLiteral("Attempt to Run Multiple Copies of ") + kProductName; }

QString SecondCopyText() {
    return QStringLiteral("A copy of ") + kProductName +
           QStringLiteral(" is already running.  Only one copy may be run at a time.  After leaving this message "
                          "box, this copy of ") +
           kProductName +
           QStringLiteral(" will shut down.  Then, you may [1] use the already running copy, [2] shut down the "
                          "already running copy and then restart it, or [3] call Fennrow Systems for additional "
                          "assistance.");
}

int SplashWaitMs(bool debugMode, int normalWaitMs) { return debugMode ? 0 : normalWaitMs; }

// The first existing file wins, in list order, with the bare name tried last. If none exists the
// .html path is still returned, so a result does not prove that the file is there.
QString HelpFilePath(const QString& programFolder) {
    const QDir dir(programFolder);
    for (const char* ext : {".html", ".htm", ".pdf", ""}) {
        const QString p = dir.filePath(kHelpFileName + QLatin1String(ext));
        if (QFileInfo(p).isFile()) return p;
    }
    return dir.filePath(kHelpFileName + QStringLiteral(".html"));
}

void HelpScroll::start() {
    // A scroll cut short by a close that had no tick left to finish it still holds blank
    // lines; the new scroll starts from the text in its place.
    qsizetype n = 0;
    while (n < text.size() && text.at(n) == QLatin1Char('\n')) ++n;
    text.remove(0, n);
    stateWord.clear();
    interval = kTickMs;
}

// Returns true only when a blank line was removed. With kLeadingLines at 3, the first tick adds
// three blank lines and returns false, the next three return true, and the fifth stops the scroll.
bool HelpScroll::tick() {
    if (interval == 0) return false;
    if (stateWord.isEmpty()) {
        stateWord = QStringLiteral("Running");
        text = QString(kLeadingLines, QLatin1Char('\n')) + text;
        return false;
    }
    if (stateWord == QLatin1String("Running")) {
        if (text.startsWith(QLatin1Char('\n'))) {
            text.remove(0, 1);
            return true;
        }
        stop();
        return false;
    }
    // This state ends the scroll early: all remaining blank lines go at once, leaving the text in
    // its final place.
    if (stateWord == QLatin1String("Stopped")) {
        qsizetype n = 0;
        while (n < text.size() && text.at(n) == QLatin1Char('\n')) ++n;
        text.remove(0, n);
    }
    stop();
    return false;
}

// Leaves the text alone, so blank lines may remain until start() strips them. A zero interval
// makes later ticks do nothing.
void HelpScroll::stop() {
    stateWord.clear();
    interval = 0;
}

SingleCopyLock::SingleCopyLock(QString path) : path_(std::move(path)) {}

// Destroying the QLockFile releases a held lock, so this object must outlive the work it guards.
SingleCopyLock::~SingleCopyLock() = default;

bool SingleCopyLock::acquire() {
    // Without this check a repeat call would replace lock_, and destroying the old QLockFile would
    // briefly give up the lock.
    if (lock_ && lock_->isLocked()) return true;
    // QLockFile does not create missing folders.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    lock_ = std::make_unique<QLockFile>(path_);
    // A lock only counts while the copy that took it runs; QLockFile removes the lock of a
    // process that has ended. No age limit: a copy may run for days.
    lock_->setStaleLockTime(0);
    // Tries once without waiting. False can mean another copy holds the lock or that the lock file
    // could not be created.
    return lock_->tryLock(0);
}

// User id 1000 gives brevane2088-1000.lock.
QString SingleCopyLock::defaultPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    // The temporary folder is shared by every user; the user id keeps the lock per user.
    return QDir(folder).filePath(QStringLiteral("brevane2088-%1.lock").arg(static_cast<qulonglong>(::getuid())));
}

}  // namespace brevane
