#pragma once

// A rollback journal's bytes as the database engine writes them, taken apart and written again
// (its nonce, its records), and what the engine itself makes of one beside a copy of a file.

#include "core/db/file_format.h"
#include "support/files.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace brevane::test {

// The journal's first header: its sector (where its records begin), the count of its records and
// its nonce, which each record's checksum begins with.
struct Header {
    qint64 sector;
    std::uint32_t count, nonce;
};
inline Header headerOf(const QByteArray& j) {
    return {db::BigEndian32(j, 20), db::BigEndian32(j, 8), db::BigEndian32(j, 12)};
}
constexpr qint64 kPage = 4096;
constexpr qint64 kRecord = kPage + 8;

inline void put32(QByteArray& bytes, qint64 at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
inline QByteArray be32(std::uint32_t v) {
    QByteArray b(4, '\0');
    put32(b, 0, v);
    return b;
}
// The checksum the engine keeps of a page image in a journal whose header has that nonce.
inline std::uint32_t checksum(const QByteArray& image, std::uint32_t nonce) {
    for (qint64 i = kPage - 200; i > 0; i -= 200) nonce += static_cast<unsigned char>(image.at(i));
    return nonce;
}
// The record of a page's image as the engine writes it.
inline QByteArray recordOf(std::uint32_t page, const QByteArray& image, std::uint32_t nonce) {
    return be32(page) + image + be32(checksum(image, nonce));
}
// A journal of one header (its records from byte 512 on) with the nonce, the size it states the
// file had as its change began and the images of the pages given, in the order of their pages.
inline QByteArray journalOf(std::uint32_t nonce, std::uint32_t stated,
                            const std::map<std::uint32_t, QByteArray>& images) {
    QByteArray j = QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + be32(std::uint32_t(images.size())) +
                   be32(nonce) + be32(stated) + be32(512) + be32(kPage);
    j.append(QByteArray(512 - j.size(), '\0'));
    for (const auto& [page, image] : images) j += recordOf(page, image, nonce);
    return j;
}
// A journal of one header, whole, with its nonce set to nonce and every record written again with
// it; replaced gives pages other images.
inline QByteArray rewritten(const QByteArray& j, std::uint32_t nonce, const std::map<std::uint32_t, QByteArray>& replaced = {}) {
    const Header h = headerOf(j);
    QByteArray out = j.left(h.sector);
    put32(out, 12, nonce);
    for (std::uint32_t n = 0; n < h.count; ++n) {
        const qint64 at = h.sector + n * kRecord;
        const std::uint32_t page = db::BigEndian32(j, at);
        const auto other = replaced.find(page);
        out += recordOf(page, other != replaced.end() ? other->second : j.mid(at + 4, kPage), nonce);
    }
    return out;
}
// The pages the journal holds images of, in its order.
inline std::vector<std::uint32_t> pagesIn(const QByteArray& j) {
    const Header h = headerOf(j);
    std::vector<std::uint32_t> pages;
    for (std::uint32_t n = 0; n < h.count; ++n) pages.push_back(db::BigEndian32(j, h.sector + n * kRecord));
    return pages;
}
inline QByteArray pageOf(const QByteArray& file, std::uint32_t page) { return file.mid((page - 1) * kPage, kPage); }

// What the database engine makes of the journal beside a copy of the file: the copy's bytes once
// the engine has read it, and whether the journal is still there.
struct Played {
    QByteArray file;
    bool journalLeft;
};
inline Played playedByTheEngine(const QByteArray& file, const QByteArray& journal) {
    QTemporaryDir dir;
    const QString path = dir.filePath("played.CRF");
    writeFileBytes(path, file);
    writeFileBytes(path + "-journal", journal);
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    return {fileBytes(path), QFile::exists(path + "-journal")};
}

// The name of a super-journal at the end of a journal, as the engine writes it: the page of the
// engine's locks, the name, its length, the sum of its characters and the journal's mark.
inline QByteArray superJournalRecord(const QByteArray& name, bool sumsUp = true) {
    std::uint32_t sum = 0;
    for (const char c : name) sum += static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(c)));
    return be32(0x40000000u / kPage + 1) + name + be32(name.size()) + be32(sum + (sumsUp ? 0 : 1)) +
           QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
}

}  // namespace brevane::test
