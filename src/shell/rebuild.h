#pragma once

#include <QString>
#include <QStringList>

namespace brevane {

// The entries of the rebuild list: "Worksheet " and the item code of every worksheet the
// program can make, sorted. A worksheet without a make routine is not offered.
QStringList RebuildEntries();
// The item code of an entry (the text after "Worksheet ").
QString ItemOfRebuildEntry(const QString& entry);

// Drops the worksheet's table and makes it again, empty, in one transaction: a failure leaves
// the old table as it was. Returns false with the reason when it could not be done, and whether
// the disk, the folder or the file refused it (full, failing, read-only), which no other program
// has to do with; a file that another program holds is thrown, for its one message
// (TellIfHeldFile).
bool RebuildWorksheet(const QString& item, QString* problem = nullptr, bool* diskRefused = nullptr);

}  // namespace brevane
