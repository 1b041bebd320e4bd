#include "core/db/file_format.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace brevane::db {

namespace {

const QByteArray kFileMagic("SQLite format 3\0", 16);

// The kinds of page of a table's tree.
constexpr unsigned char kTableLeaf = 13;
constexpr unsigned char kTableInterior = 5;

// A tree deeper than this is no tree of any file: each level at least doubles the pages.
constexpr size_t kDeepest = 64;

}  // namespace

std::uint64_t BigEndian(const char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

std::optional<DatabaseHeader> DatabaseHeader::of(const QByteArray& bytes) {
    if (bytes.size() < 100 || !bytes.startsWith(kFileMagic)) return std::nullopt;
    const char* p = bytes.constData();
    DatabaseHeader h;
    const auto size = static_cast<std::uint32_t>(BigEndian(p + 16, 2));
    h.pageSize = size == 1 ? 65536 : size;
    h.writeVersion = static_cast<unsigned char>(p[18]);
    h.readVersion = static_cast<unsigned char>(p[19]);
    h.reservedBytes = static_cast<unsigned char>(p[20]);
    h.changeCounter = BigEndian32(bytes, 24);
    h.pages = BigEndian32(bytes, 28);
    h.freePages = BigEndian32(bytes, 36);
    h.schemaFormat = BigEndian32(bytes, 44);
    h.textEncoding = BigEndian32(bytes, 56);
    h.userVersion = BigEndian32(bytes, 60);
    h.applicationId = BigEndian32(bytes, 68);
    h.validFor = BigEndian32(bytes, 92);
    return h;
}

std::optional<std::vector<StoredValue>> RecordValues(const QByteArray& record) {
    RecordReader reader(record);
    std::vector<StoredValue> values;
    RecordField f;
    while (reader.next(&f)) {
        if (f.isNull())
            values.emplace_back(std::monostate{});
        else if (f.isInteger())
            values.emplace_back(f.integer());
        else if (f.isReal())
            values.emplace_back(f.real());
        else
            values.emplace_back(QByteArray(reinterpret_cast<const char*>(f.bytes), f.size));
    }
    if (reader.broken()) return std::nullopt;
    return values;
}

// ---- TablePage

std::optional<TablePage> TablePage::of(QByteArray bytes, qsizetype usable, int headerAt) {
    if (usable < 480 || bytes.size() < usable || headerAt < 0 || headerAt + 12 > usable) return std::nullopt;
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.constData()) + headerAt;
    if (h[0] != kTableLeaf && h[0] != kTableInterior) return std::nullopt;
    TablePage p;
    p.leaf_ = h[0] == kTableLeaf;
    p.cells_ = static_cast<int>((h[3] << 8) | h[4]);
    if (!p.leaf_) p.rightmost_ = static_cast<std::uint32_t>(BigEndian(reinterpret_cast<const char*>(h) + 8, 4));
    p.pointers_ = headerAt + (p.leaf_ ? 8 : 12);
    if (p.pointers_ + 2 * qsizetype(p.cells_) > usable) return std::nullopt;
    p.usable_ = usable;
    p.bytes_ = std::move(bytes);
    return p;
}

qsizetype TablePage::cellAt(int i) const {
    if (i < 0 || i >= cells_) return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.constData()) + pointers_ + 2 * qsizetype(i);
    const qsizetype at = (qsizetype(p[0]) << 8) | p[1];
    // A cell stands past the pointers to every cell, within the usable bytes.
    if (at < pointers_ + 2 * qsizetype(cells_) || at >= usable_) return -1;
    return at;
}

bool TablePage::child(int i, std::uint32_t* page, std::int64_t* key) const {
    qsizetype at = cellAt(i);
    if (leaf_ || at < 0 || at + 4 > usable_) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.constData());
    *page = static_cast<std::uint32_t>(BigEndian(bytes_.constData() + at, 4));
    at += 4;
    std::uint64_t k = 0;
    if (!ReadVarint(p, usable_, &at, &k)) return false;
    *key = static_cast<std::int64_t>(k);
    return true;
}

bool TablePage::row(int i, LeafRow* r) const {
    qsizetype at = cellAt(i);
    if (!leaf_ || at < 0) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.constData());
    std::uint64_t size = 0, rowid = 0;
    if (!ReadVarint(p, usable_, &at, &size) || !ReadVarint(p, usable_, &at, &rowid)) return false;
    // How much of the record the page holds: all of it up to a limit of the page's; past that, a
    // part the format works out from the record's size, the rest on a chain of overflow pages.
    const auto u = static_cast<std::uint64_t>(usable_);
    const std::uint64_t most = u - 35;
    std::uint64_t local = size;
    if (size > most) {
        const std::uint64_t least = (u - 12) * 32 / 255 - 23;
        const std::uint64_t k = least + (size - least) % (u - 4);
        local = k <= most ? k : least;
    }
    // Compared against what the page has left, so that no size is added to anything.
    const auto left = static_cast<std::uint64_t>(usable_ - at);
    if (local > left || (local < size && local + 4 > left)) return false;
    r->rowid = static_cast<std::int64_t>(rowid);
    r->size = size;
    r->at = at;
    r->local = static_cast<qsizetype>(local);
    r->overflow = local < size ? static_cast<std::uint32_t>(BigEndian(bytes_.constData() + at + r->local, 4)) : 0;
    return true;
}

std::optional<std::vector<PageRow>> TableLeafRows(const QByteArray& page, std::uint32_t usableSize, int headerAt) {
    const std::optional<TablePage> p = TablePage::of(page, static_cast<qsizetype>(usableSize), headerAt);
    if (!p || !p->leaf()) return std::nullopt;
    std::vector<PageRow> rows;
    for (int i = 0; i < p->cells(); ++i) {
        LeafRow r;
        if (!p->row(i, &r) || r.overflow != 0 || r.local != static_cast<qsizetype>(r.size)) return std::nullopt;
        rows.push_back({r.rowid, page.mid(r.at, r.local)});
    }
    return rows;
}

// ---- Reading pages

PageReader PagesThroughHandle(sqlite3_file* file, const PageLayout& layout) {
    // Pages are mostly asked for in the order they stand in the file (a compacted report keeps a
    // table's pages together): a run of them is read at once, so that a table of thousands of
    // pages takes a read of the file for every few dozen pages, not one for each.
    struct Run {
        qint64 first = 0;
        qint64 count = 0;
        QByteArray bytes;
    };
    auto run = std::make_shared<Run>();
    return [file, layout, run](qint64 page, QByteArray* into) {
        if (!file || !file->pMethods || page < 1 || page > layout.pages) return false;
        const auto readPages = [&](char* to, qint64 first, qint64 count) {
            return file->pMethods->xRead(file, to, static_cast<int>(count * layout.pageSize),
                                         (first - 1) * layout.pageSize) == SQLITE_OK;
        };
        if (page < run->first || page >= run->first + run->count) {
            constexpr qint64 kPagesAtOnce = 32;
            const qint64 count = std::min(kPagesAtOnce, layout.pages - page + 1);
            run->bytes.resize(count * layout.pageSize);
            run->count = 0;
            if (readPages(run->bytes.data(), page, count)) {
                run->first = page;
                run->count = count;
            } else {
                // A run the file does not hold whole: the page alone, as it holds it.
                into->resize(layout.pageSize);
                if (!readPages(into->data(), page, 1)) return false;
                into->truncate(layout.usable);
                return true;
            }
        }
        into->resize(layout.usable);
        std::memcpy(into->data(), run->bytes.constData() + (page - run->first) * layout.pageSize,
                    static_cast<size_t>(layout.usable));
        return true;
    };
}

// ---- TableRows

TableRows::TableRows(const PageLayout& layout, PageReader read, qint64 root) : layout_(layout), read_(std::move(read)) {
    if (!layout_.sound()) {
        fail();
        return;
    }
    push(root);
}

bool TableRows::read(qint64 page, QByteArray* into) {
    if (page < 1 || page > layout_.pages) return fail();
    // A sound tree and its overflow chains lead to each page once. A page is marked once it is read,
    // so that the marks grow with the pages the file gave, never with the count the layout states.
    const auto at = static_cast<size_t>(page);
    if (at < seen_.size() && seen_[at]) return fail();
    if (!read_(page, into) || into->size() < layout_.usable) return fail();
    if (at >= seen_.size()) seen_.resize(at + 1);
    seen_[at] = true;
    return true;
}

void TableRows::push(qint64 page) {
    QByteArray bytes;
    if (stack_.size() >= kDeepest || !read(page, &bytes)) {
        fail();
        return;
    }
    std::optional<TablePage> p = TablePage::of(std::move(bytes), layout_.usable, page == 1 ? 100 : 0);
    if (!p) {
        fail();
        return;
    }
    stack_.push_back({std::move(*p), 0});
}

bool TableRows::record(const TablePage& page, const LeafRow& row, QByteArray* into) {
    // A record longer than the file holds no row.
    if (row.size > static_cast<std::uint64_t>(layout_.pages) * static_cast<std::uint64_t>(layout_.usable))
        return fail();
    *into = page.bytes().mid(row.at, row.local);
    if (row.overflow == 0) return true;
    const auto total = static_cast<qsizetype>(row.size);
    qint64 next = row.overflow;
    QByteArray over;
    // Each page of the chain: the next page's number, then up to usable - 4 bytes of the record.
    while (into->size() < total) {
        if (!read(next, &over)) return false;
        const qsizetype part = std::min<qsizetype>(layout_.usable - 4, total - into->size());
        into->append(over.constData() + 4, part);
        next = static_cast<qint64>(BigEndian(over.constData(), 4));
    }
    return true;
}

bool TableRows::next(std::int64_t* rowid, QByteArray* record) {
    while (!broken_ && !stack_.empty()) {
        Level& top = stack_.back();
        if (top.page.leaf()) {
            if (top.at == top.page.cells()) {
                stack_.pop_back();
                continue;
            }
            LeafRow row;
            if (!top.page.row(top.at++, &row)) return fail();
            // Rowids ascend through the whole tree.
            if (last_ && row.rowid <= *last_) return fail();
            last_ = row.rowid;
            if (!this->record(top.page, row, record)) return false;
            *rowid = row.rowid;
            return true;
        }
        if (top.at < top.page.cells()) {
            std::uint32_t child = 0;
            std::int64_t key = 0;
            if (!top.page.child(top.at++, &child, &key)) return fail();
            push(child);
        } else if (top.at++ == top.page.cells()) {
            push(top.page.rightmost());
        } else {
            stack_.pop_back();
        }
    }
    return false;
}

bool ForEachTableRecord(const PageLayout& layout, const PageReader& read, qint64 root,
                        const std::function<bool(std::int64_t rowid, const QByteArray& record)>& each) {
    TableRows rows(layout, read, root);
    std::int64_t rowid = 0;
    QByteArray record;
    while (rows.next(&rowid, &record))
        if (!each(rowid, record)) return true;
    return !rows.broken();
}

// ---- RowidSeek

RowidSeek::RowidSeek(const PageLayout& layout, PageReader read, qint64 root)
    : layout_(layout), read_(std::move(read)), root_(root) {}

const TablePage* RowidSeek::page(qint64 number) {
    if (const auto it = pages_.find(number); it != pages_.end()) return &it->second;
    // Page 1 holds the file's header and the schema's tree, never another table's page.
    if (!layout_.sound() || number < 2 || number > layout_.pages) return nullptr;
    QByteArray bytes;
    if (!read_(number, &bytes)) return nullptr;
    std::optional<TablePage> p = TablePage::of(std::move(bytes), layout_.usable);
    if (!p) return nullptr;
    return &pages_.emplace(number, std::move(*p)).first->second;
}

std::optional<qint64> RowidSeek::leafOf(std::int64_t rowid) {
    qint64 number = root_;
    // A page that points back above itself leads deeper than any tree.
    for (size_t depth = 0; depth < kDeepest; ++depth) {
        // Every leaf of the tree is as deep as the first one found: the page there is read by the
        // rows' reading alone.
        if (leafDepth_ && depth == static_cast<size_t>(*leafDepth_)) return number;
        const TablePage* p = page(number);
        if (!p) return std::nullopt;
        if (p->leaf()) {
            leafDepth_ = static_cast<int>(depth);
            return number;
        }
        // The first cell whose key is the rowid or more leads to it; past them all, the page's
        // rightmost child.
        int low = 0, high = p->cells();
        std::uint32_t child = 0;
        std::int64_t key = 0;
        while (low < high) {
            const int mid = low + (high - low) / 2;
            if (!p->child(mid, &child, &key)) return std::nullopt;
            if (key < rowid)
                low = mid + 1;
            else
                high = mid;
        }
        if (low < p->cells()) {
            if (!p->child(low, &child, &key)) return std::nullopt;
        } else {
            child = p->rightmost();
        }
        number = child;
    }
    return std::nullopt;
}

}  // namespace brevane::db
