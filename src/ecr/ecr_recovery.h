#pragma once

#include <QString>

namespace brevane {

// Where a change of the pair's names may have been cut short, remembered in the user's settings
// before each change begins: the folder an ECR file is built in (for the report it is built
// from, for the few reports built most recently), and the removable drive the pair is copied
// to. A setting is written only when it changes.
constexpr int kRememberedReports = 8;
void RememberEcrFolder(const QString& reportPath, const QString& folder);
void RememberEcrDrive(const QString& root);

// Finishes or undoes the changes of names cut short (RecoverEcrPairs) where they may wait, and
// returns what the status line says of them (empty when there were none). At start: the
// folder of the last report file opened, the folder of the last ECR file built and the last
// drive copied to. At Open: the report's own folder, the folder of the last ECR file built
// for it and the last drive copied to. A folder or drive that is not there is passed over.
QString RecoverEcrPairsAtStart();
QString RecoverEcrPairsAtOpen(const QString& reportPath);

}  // namespace brevane
