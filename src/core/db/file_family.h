// The looks at a report file's family: whether a file is a report file at all, by its header; the
// "-wal" another program may leave beside it, put back into the rollback journal before every
// write; a read of the file's bytes through the engine's own handle; and a file's journal or
// "-wal" put into it (database_family.cpp).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct sqlite3;

namespace brevane::db {

class Database;

class FileFamily {
public:
    // Database::isReportFile, Database::readFileThroughEngine, Database::putFamilyIntoFile.
    static bool isReportFile(const QString& path, QString* why);
    static bool readFileThroughEngine(const QString& path, qint64 length,
                                      const std::function<bool(const QByteArray& piece)>& read);
    static void putFamilyIntoFile(const QString& path, bool besideTheWindows, bool synced);

    // The family of the file one connection reads.
    explicit FileFamily(Database& d) : d_(d) {}
    FileFamily(const FileFamily&) = delete;
    FileFamily& operator=(const FileFamily&) = delete;
    // Database::readsThroughWal, Database::writeWalIntoFile, Database::ownWritesInWal.
    bool readsThroughWal();
    bool writeWalIntoFile();
    bool ownWritesInWal() const { return ownWritesInWal_; }
    // Before the first write of a transaction: the file's journal mode as the engine finds it
    // now (a read first, which takes up a "-wal" or a WAL mark that came since), put back into the
    // rollback journal when it is WAL.
    void keepWritesInFile();
    // Refuses a write that would stand only in a "-wal" another program keeps (WalKeptByAnotherProgram).
    [[noreturn]] void refuseWalKept() const;
    // Called by the engine after each commit in WAL journal mode (with the family as self): writes
    // the commit into the file.
    static int walCommitted(void* self, sqlite3* db, const char* name, int pages);

private:
    Database& d_;
    bool ownWritesInWal_ = false;
};

}  // namespace brevane::db
