#include "editchecks/ecr_gate.h"

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/failure_text.h"
#include "core/working_state.h"

#include <QScopedValueRollback>
#include <QTimer>

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <utility>
#include <strings.h>

namespace brevane {

namespace {

// The state of the report as one run of the edit checks read it.
struct Mark {
    sqlite3* connection = nullptr;
    std::int64_t version = 0;  // the connection's mark of other programs' changes
    QString shape;             // reportShape()
    quint64 ownWrites = 0;     // ownWrites then
};

bool gateOpen = false;
sqlite3* gateConnection = nullptr;  // the connection the gate watches
std::int64_t versionAtOpen = 0;     // its mark of other programs' changes when the gate opened
QString shapeAtOpen;
std::optional<Mark> checked;        // the last edit checks' mark, until the gate opens on it
// The mark the gate was to open on when another program held the file: the next read that
// succeeds opens the gate on it or keeps it closed.
std::optional<Mark> awaitingRead;
// A table may have been made again since the gate opened: the next read compares the report's
// shape with the one it opened on.
bool shapeUnread = false;
// The rows written to the report's own tables through a watched connection, counted whatever
// else is going on; and whether the registry was written since the last mark.
quint64 ownWrites = 0;
bool registryWritten = false;
bool outsideChange = false;
bool tellingClosed = false;
int quietDepth = 0;
std::function<void()> onClosedByChange;
bool shapeCheckDue = false;

bool endsWithNoCase(const char* s, const char* tail) {
    const size_t n = std::strlen(s), m = std::strlen(tail);
    return n >= m && strcasecmp(s + n - m, tail) == 0;
}

// The tables the checks and the logs write: the findings, the registry and the process logs.
bool isOwnBookkeeping(const char* table) {
    return strcasecmp(table, "Error") == 0 || strcasecmp(table, "Worksheets") == 0 || endsWithNoCase(table, "ErrLog");
}

void closeByChange() {
    gateOpen = false;
    if (!onClosedByChange) return;
    const QScopedValueRollback<bool> telling(tellingClosed, true);
    onClosedByChange();
}

// The tables of the report and how many rows each holds, the bookkeeping aside. Dropping a
// table and making it again (a rebuild, an import) writes no row when the table is made
// empty: its registry row changes, and then this does.
QString reportShape() {
    auto& d = ws().db();
    QStringList parts;
    for (const auto& r : d.query(QStringLiteral("SELECT type, name, sql FROM sqlite_schema WHERE type IN ('table', "
                                                "'index') AND name NOT LIKE 'sqlite%' ORDER BY name"))) {
        const QString name = r[1].toString();
        if (isOwnBookkeeping(name.toUtf8().constData())) continue;
        parts << name << r[2].toString();
        if (r[0].toString() == QLatin1String("table"))
            parts << d.scalar(QStringLiteral("SELECT count(*) FROM ") + db::quoteIdent(name)).toString();
    }
    return parts.join(QLatin1Char('\n'));
}

// Reads the report's count of changes by others. Only a read that succeeds says whether the
// report changed: a file another program holds for the moment throws, so that the gate stays as
// it was; one that cannot be read for any other cause gives nothing, and is not offered.
std::optional<std::int64_t> readVersion() {
    try {
        return ws().db().dataVersion();
    } catch (const std::exception& e) {
        if (IsHeldFile(e)) throw;
        return std::nullopt;
    }
}

// The report's shape, read as readVersion reads its count.
std::optional<QString> readShape() {
    try {
        return reportShape();
    } catch (const std::exception& e) {
        if (IsHeldFile(e)) throw;
        return std::nullopt;
    }
}

// Decides on the mark that waits for a read: the gate opens on it unless anything was written to
// the report since the checks read it. A held file throws, and the mark waits on.
void openOnAwaitedMark() {
    const Mark m = *awaitingRead;
    // Written by this program since the checks read the report.
    if (ownWrites != m.ownWrites) {
        awaitingRead.reset();
        return;
    }
    const std::optional<std::int64_t> version = readVersion();
    // A table made again since makes no row, but writes the registry.
    const std::optional<QString> shape = registryWritten ? readShape() : m.shape;
    awaitingRead.reset();
    if (!version || !shape) return;
    if (*version != m.version) {
        outsideChange = true;
        return;
    }
    if (*shape != m.shape) return;
    gateConnection = m.connection;
    versionAtOpen = m.version;
    shapeAtOpen = m.shape;
    shapeUnread = false;
    gateOpen = true;
}

void checkShape() {
    shapeCheckDue = false;
    // Only a look: a file held for the moment leaves the comparison to the next read.
    const db::Database::HeldFileNotAwaited noWait;
    try {
        EcrGate::isOpen();
    } catch (const std::exception&) {
    }
}

void onRowWritten(void*, int, const char* database, const char* table, sqlite3_int64) {
    // Temporary tables are no part of the report file.
    if (std::strcmp(database, "main") != 0) return;
    if (!isOwnBookkeeping(table)) {
        ++ownWrites;
        if (gateOpen && quietDepth == 0) closeByChange();
        return;
    }
    if (strcasecmp(table, "Worksheets") != 0) return;
    registryWritten = true;
    // The registry records every make: once the writing is over, see whether a table was made
    // again. (No query may run inside this hook.)
    if (gateOpen && quietDepth == 0) {
        shapeUnread = true;
        if (!shapeCheckDue) {
            shapeCheckDue = true;
            QTimer::singleShot(0, &checkShape);
        }
    }
}

// Every row written through the connection is seen from now on.
void watch(sqlite3* connection) { sqlite3_update_hook(connection, &onRowWritten, nullptr); }

}  // namespace

void EcrGate::markChecked() {
    auto& d = ws().db();
    watch(d.handle());
    checked = Mark{d.handle(), d.dataVersion(), reportShape(), ownWrites};
    registryWritten = false;
}

void EcrGate::open() {
    gateOpen = false;
    outsideChange = false;
    awaitingRead = std::exchange(checked, std::nullopt);
    if (!awaitingRead) return;
    if (!ws().isOpen() || ws().db().handle() != awaitingRead->connection) {
        awaitingRead.reset();
        return;
    }
    // The calculation that opens it has said what it had to say: a file held now is no reason to
    // keep the preparer waiting, nor to keep the gate closed.
    const db::Database::HeldFileNotAwaited noWait;
    try {
        openOnAwaitedMark();
    } catch (const std::exception&) {
        // Held: the next read that succeeds decides.
    }
}

bool EcrGate::copiedAsChecked() {
    // The gate decides on the report copied from as it decides for Build: a change written by
    // anyone since the checks read it closes it. The copy has just read the file, so a hold now
    // is a new one: it is not waited for, and its copy is not offered.
    const db::Database::HeldFileNotAwaited noWait;
    try {
        return isOpen();
    } catch (const std::exception&) {
        return false;
    }
}

void EcrGate::followCopy(bool asChecked) {
    gateOpen = false;
    checked.reset();
    awaitingRead.reset();
    if (!asChecked || !ws().isOpen()) return;
    auto& d = ws().db();
    outsideChange = false;
    watch(d.handle());
    gateConnection = d.handle();
    // The copy's tables and rows are those of the report it was copied from.
    try {
        // Another program's change to the copy between its making and now.
        if (d.changedByOthers()) {
            outsideChange = true;
            return;
        }
        versionAtOpen = d.dataVersion();
    } catch (const std::exception&) {
        return;
    }
    gateOpen = true;
}

void EcrGate::close() {
    // Closed by a change, and told so: the cause stays known.
    if (!tellingClosed) outsideChange = false;
    gateOpen = false;
    checked.reset();
    awaitingRead.reset();
}

// A report reached through another connection (a report opened again, a copy made by Save As)
// is not watched: the gate is closed for it until it follows the copy there or opens on checks
// that read it.
bool EcrGate::isOpen() {
    if (awaitingRead) {
        if (ws().isOpen() && ws().db().handle() == awaitingRead->connection)
            openOnAwaitedMark();
        else
            awaitingRead.reset();
    }
    if (!gateOpen || !ws().isOpen() || ws().db().handle() != gateConnection) return false;
    // Another program's change is not seen by the connection's hook; the file's own count of
    // changes by others tells it.
    const std::optional<std::int64_t> version = readVersion();
    if (!version || *version != versionAtOpen) {
        outsideChange = version.has_value();
        closeByChange();
        return false;
    }
    if (shapeUnread) {
        const std::optional<QString> shape = readShape();
        shapeUnread = false;
        if (!shape || *shape != shapeAtOpen) {
            closeByChange();
            return false;
        }
    }
    return true;
}

bool EcrGate::closedByOutsideChange() { return outsideChange && !gateOpen; }

QString EcrGate::closedText() {
    if (closedByOutsideChange()) return changedOutsideText();
    return QStringLiteral("The report has changed since the last Calculate Entire CRF, so the edit checks no longer "
                          "hold for it.  Calculate Entire CRF again, then build the ECR file.");
}

QString EcrGate::changedOutsideText() {
    return QStringLiteral("The report file was changed outside Brevane 2088 after the last Calculate Entire CRF, so "
                          "the edit checks no longer hold for what it holds.  Calculate Entire CRF again, then build "
                          "the ECR file.");
}

void EcrGate::setOnClosedByChange(std::function<void()> f) { onClosedByChange = std::move(f); }

EcrGate::Quiet::Quiet() { ++quietDepth; }

EcrGate::Quiet::~Quiet() { --quietDepth; }

}  // namespace brevane
