#include "editchecks/ecr_gate.h"

#include "core/db/schema.h"
#include "core/working_state.h"

#include <QTimer>

#include <sqlite3.h>

#include <cstring>
#include <strings.h>

namespace brevane {

namespace {

bool gateOpen = false;
sqlite3* gateConnection = nullptr;  // the connection the gate watches
std::int64_t versionAtOpen = 0;     // its mark of other programs' changes when the gate opened
bool outsideChange = false;
int quietDepth = 0;
std::function<void()> onClosedByChange;
QString shapeAtOpen;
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
    if (onClosedByChange) onClosedByChange();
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

void checkShape() {
    shapeCheckDue = false;
    if (!EcrGate::isOpen()) return;
    try {
        if (reportShape() == shapeAtOpen) return;
    } catch (const std::exception&) {
        // A report that cannot be read is not offered.
    }
    closeByChange();
}

void onRowWritten(void*, int, const char* database, const char* table, sqlite3_int64) {
    if (!gateOpen || quietDepth > 0) return;
    // Temporary tables are no part of the report file.
    if (std::strcmp(database, "main") != 0) return;
    if (!isOwnBookkeeping(table)) return closeByChange();
    // The registry records every make: once the writing is over, see whether a table was made
    // again. (No query may run inside this hook.)
    if (strcasecmp(table, "Worksheets") == 0 && !shapeCheckDue) {
        shapeCheckDue = true;
        QTimer::singleShot(0, &checkShape);
    }
}

}  // namespace

void EcrGate::open() {
    if (!ws().isOpen()) return;
    // Installed on every opening: the report may have been opened again on a new connection.
    gateConnection = ws().db().handle();
    sqlite3_update_hook(gateConnection, &onRowWritten, nullptr);
    shapeAtOpen = reportShape();
    versionAtOpen = ws().db().dataVersion();
    outsideChange = false;
    gateOpen = true;
}

void EcrGate::close() {
    if (gateOpen) outsideChange = false;
    gateOpen = false;
}

// A report reached through another connection (a copy made by Save As) is not watched: the
// gate is closed for it until it is opened on that connection.
bool EcrGate::isOpen() {
    if (!gateOpen || !ws().isOpen() || ws().db().handle() != gateConnection) return false;
    // Another program's change is not seen by the connection's hook; the file's own count of
    // changes by others tells it. A file that cannot even be asked is not offered either.
    bool changed = true;
    try {
        changed = ws().db().dataVersion() != versionAtOpen;
    } catch (const std::exception&) {
    }
    if (!changed) return true;
    outsideChange = true;
    closeByChange();
    return false;
}

bool EcrGate::closedByOutsideChange() { return outsideChange && !gateOpen; }

QString EcrGate::changedOutsideText() {
    return QStringLiteral("The report file was changed outside Brevane 2088 after the last Calculate Entire CRF, so "
                          "the edit checks no longer hold for what it holds.  Calculate Entire CRF again, then build "
                          "the ECR file.");
}

void EcrGate::setOnClosedByChange(std::function<void()> f) { onClosedByChange = std::move(f); }

EcrGate::Quiet::Quiet() { ++quietDepth; }

EcrGate::Quiet::~Quiet() { --quietDepth; }

}  // namespace brevane
