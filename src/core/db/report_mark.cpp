#include "core/db/report_mark.h"

#include "core/db/file_format.h"

#include <QRandomGenerator>

#include <array>
#include <cmath>

namespace brevane::db {

namespace {

const QByteArray kMarkText("Brevane 2088 report mark");
// The bits of a journal's nonce a report's user version holds: those above its low byte that keep
// it positive.
constexpr std::uint32_t kNonceBits = 0x7fffffu;

// What a user version holds of a nonce: its low bits, never 0, which stands for no nonce (a nonce
// whose low bits are all 0 is written as one whose low bits are all 1).
std::uint32_t nonceBits(std::uint32_t nonce) {
    const std::uint32_t bits = nonce & kNonceBits;
    return bits == 0 ? kNonceBits : bits;
}


// A whole number of 0 to 2^32 - 1 as a field of the row stores it: whole or real (the fields are
// Double, which the engine stores whole when the value is).
std::optional<std::uint32_t> storedCount(const StoredValue& v) {
    double d = 0;
    if (const auto* i = std::get_if<std::int64_t>(&v)) d = static_cast<double>(*i);
    else if (const auto* r = std::get_if<double>(&v)) d = *r;
    else return std::nullopt;
    if (!(d >= 0 && d <= 4294967295.0) || std::floor(d) != d) return std::nullopt;
    return static_cast<std::uint32_t>(d);
}

}  // namespace

const QString kReportMarkTable = QStringLiteral("ReportMark");
const QString kReportMarkText = QString::fromLatin1(kMarkText);

TableSchema ReportMarkTable() {
    TableSchema t;
    t.name = kReportMarkTable;
    FieldSpec marker = FieldSpec::text(QStringLiteral("Marker"), static_cast<int>(kMarkText.size()));
    marker.required = true;
    FieldSpec page = FieldSpec::longInt(QStringLiteral("Page"));
    page.required = true;
    FieldSpec random = FieldSpec::text(QStringLiteral("Random"), 32);
    random.required = true;
    t.fields = {marker, page, random, FieldSpec::dbl(QStringLiteral("Nonce")),
                FieldSpec::dbl(QStringLiteral("Counter"))};
    return t;
}

std::optional<ReportMark> MarkOnPage(const QByteArray& page, std::uint32_t pageNumber, std::uint32_t usableSize) {
    // A leaf page of a table (kind 13) with one row: anything else is passed over at a glance.
    if (pageNumber < 2 || page.size() < 8 || static_cast<unsigned char>(page.at(0)) != 13 ||
        BigEndian(page.constData() + 3, 2) != 1)
        return std::nullopt;
    const std::optional<std::vector<PageRow>> rows = TableLeafRows(page, usableSize);
    if (!rows || rows->size() != 1) return std::nullopt;
    const std::optional<std::vector<StoredValue>> v = RecordValues(rows->front().record);
    if (!v || v->size() != 5) return std::nullopt;
    const auto* text = std::get_if<QByteArray>(&(*v)[0]);
    const auto* named = std::get_if<std::int64_t>(&(*v)[1]);
    const auto* random = std::get_if<QByteArray>(&(*v)[2]);
    if (!text || *text != kMarkText || !named || *named != static_cast<std::int64_t>(pageNumber) || !random ||
        random->size() != 32)
        return std::nullopt;
    ReportMark m;
    m.page = pageNumber;
    m.random = *random;
    m.nonce = storedCount((*v)[3]);
    return m;
}

std::uint32_t ReportUserVersion(int formVersion, std::optional<std::uint32_t> nonce) {
    return ((nonce ? nonceBits(*nonce) : 0u) << 8) | (static_cast<std::uint32_t>(formVersion) & 0xffu);
}

bool UserVersionNames(std::uint32_t userVersion, std::uint32_t nonce) { return userVersion >> 8 == nonceBits(nonce); }

QByteArray NewMarkRandom() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toHex();
}


}  // namespace brevane::db
