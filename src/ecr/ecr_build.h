#pragma once

#include "core/ports.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace brevane {

// What the build needs of the program around it. Every member may be left empty.
struct EcrBuildSurroundings {
    // The status line: a text shows it, empty text hides it.
    std::function<void(const QString&)> showStatus;
    // Lets the window system run (the windows stay responsive).
    std::function<void()> yield;
    // The main window's menus Report File, Edit, View and Help.
    std::function<void(bool)> setMenusEnabled;
    // The clock the build reads; the services' clock when empty. It is never set.
    std::shared_ptr<Clock> clock;
    // How often the wait for the whole minute looks at the clock.
    int waitTickMs = 250;
    // True: only what the last edit checks read is filed. The build refuses when the ECR gate is
    // closed, at its start and before the files take their names. False (debug mode, which
    // builds without the checks): a change another program writes while the build runs is
    // refused all the same.
    bool onlyChecked = false;
    // Prints S Parts I to III with the creation times and encryption texts of both files.
    std::function<void(const QString& ecrTime, const QString& ecrText, const QString& piTime, const QString& piText)>
        printS;
};

struct EcrBuildResult {
    bool built = false;
    QString ecrPath;
    QString piPath;
    QDateTime creationTime;  // the whole minute written into the ECR file and given to both files
    QString ecrText;         // the encryption texts of the seals
    QString piText;
};

// Builds the ECR file at the chosen path and its print-image file beside it, for the open
// report file: waits for the first seconds of a minute (counting down in the status line),
// writes the records, seals the file, writes the whole-report print into the print-image file
// and seals it, gives both files the minute as their last-write time and prints S Parts I to
// III with both seals, from the report as the files were built from it: should it have changed
// since, they are not printed. The files take their names only when both are complete and
// sealed, together (see EcrPairFiles); a failure before that is shown and leaves no file of this
// build behind and any earlier pair as it was; a failure of the S print after it keeps the new
// pair and says so. The menus are enabled again in every case.
EcrBuildResult BuildEcrFiles(const QString& ecrPath, const EcrBuildSurroundings& around);

// The status-line text of the wait, seconds before the next minute.
QString EcrWaitText(int seconds);

// Sets a file's last-write time to the given local time, to the second; other times stay.
bool StampFileTime(const QString& path, const QDateTime& localTime);

}  // namespace brevane
