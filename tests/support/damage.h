#pragma once

// Damage done to a report file as a bad sector, a copy gone wrong in its middle or a worn drive
// does it: bytes of the file changed or lost beneath every program, never through the database
// engine. Each kind is one the engine's check of the whole file finds.

#include <QString>

#include <random>
#include <vector>

namespace brevane::test {

enum class Damage {
    FreeListLeafInUse,  // a leaf of the free list names a page a table uses
    HeaderField,        // the header's record of the file's size, cut in half
    TablePageBytes,     // the head of a page of worksheet A's table overwritten
    IndexPage,          // an entry of an index names another row (the pages themselves well formed)
    CutShort,           // the file cut short in its middle
};

std::vector<Damage> EveryDamage();
const char* DamageName(Damage damage);

// Damages the report file at the path (whole until now) in that way; a table's page, or its index
// ("ndx" and its name), of the table named. A free list is made first where the file has none (a
// table made and dropped by another program).
void DamageFile(const QString& path, Damage damage, const QString& table = QStringLiteral("A"));

// Overwrites a few bytes at random places of the file (a random count of runs of random bytes,
// anywhere past the first bytes of the header), for a campaign of many damaged copies.
void DamageAtRandom(const QString& path, std::mt19937& random);

// Makes every connection that has the file open read it again from the disk: the file's change
// counter is counted up, as any other program's change counts it up, so that no connection takes
// its pages from what it read before the damage.
void TellConnectionsTheFileChanged(const QString& path);

}  // namespace brevane::test
