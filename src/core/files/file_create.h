#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace brevane {

class FileLock;

// Makes a new file at exactly this path that holds these bytes from the moment its name
// appears, so that a kill never leaves it empty or cut short: made unnamed and then named
// where the file system can (ext4, XFS, tmpfs...), elsewhere (a FAT drive, UnnamedFileCall)
// written the moment it is made, where a kill between the two leaves it empty (a journal so left
// goes with the next RemoveOwnLeftovers of its folder). With synced, the bytes and the name reach the disk before it returns; without,
// only a power cut can lose them. Readable and writable by its owner only, and locked. Null
// when it cannot be made, with errno set to the cause that why words; taken: a file of that name
// was there.
std::unique_ptr<FileLock> CreateFileHolding(const QString& path, const QByteArray& bytes, bool* taken,
                                            QString* why = nullptr, bool synced = true);

}  // namespace brevane
