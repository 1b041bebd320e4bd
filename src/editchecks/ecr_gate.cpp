#include "editchecks/ecr_gate.h"

#include "core/db/database.h"
#include "core/db/report_mark.h"
#include "core/db/schema.h"
#include "core/failure_text.h"
#include "core/files/file_journal.h"
#include "core/working_state.h"
#include "editchecks/error_table.h"

#include <QObject>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTimer>

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <strings.h>

namespace brevane {

namespace {

using State = EcrGate::State;

// What the program does apart from any one report: the calculation and the checks running
// (EcrGate::Quiet), and the main window's wish to be told when a change closes the gate.
int quietDepth = 0;
std::function<void()> toldOnClosedByChange;

bool endsWithNoCase(const char* s, const char* tail) {
    const size_t n = std::strlen(s), m = std::strlen(tail);
    return n >= m && strcasecmp(s + n - m, tail) == 0;
}

// The tables the checks and the logs write: the findings, the registry and the process logs; and
// the report's mark, which every write renews.
bool isOwnBookkeeping(const char* table) {
    return strcasecmp(table, "Error") == 0 || strcasecmp(table, "Worksheets") == 0 || endsWithNoCase(table, "ErrLog") ||
           db::kReportMarkTable.compare(QLatin1String(table), Qt::CaseInsensitive) == 0;
}

// The tables of the report and how many rows each holds, the bookkeeping aside. Dropping a
// table and making it again (a rebuild, an import) writes no row when the table is made
// empty: its registry row changes, and then this does.
QString reportShape(db::Database& d) {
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
std::optional<std::int64_t> readVersion(db::Database& d) {
    try {
        return d.dataVersion();
    } catch (const std::exception& e) {
        if (IsHeldFile(e)) throw;
        return std::nullopt;
    }
}

// The report's shape, read as readVersion reads its count.
std::optional<QString> readShape(db::Database& d) {
    try {
        return reportShape(d);
    } catch (const std::exception& e) {
        if (IsHeldFile(e)) throw;
        return std::nullopt;
    }
}

// The state of the report as one run of the edit checks read it.
struct Mark {
    int severity = NoFinding;
    std::int64_t version = 0;  // the connection's count of other programs' changes
    QString shape;             // reportShape()
    quint64 written = 0;       // the rows written through the connection and kept, then
    bool registryWritten = false;  // since: a table may have been made again
};

// The gate of one connection to the open report, kept with the connection (its companion), so
// that it watches exactly the rows written through it and goes with it.
class ReportGate final : public db::Database::Companion {
public:
    explicit ReportGate(db::Database& d) : db_(d) {
        sqlite3_update_hook(d.handle(), &ReportGate::onRow, this);
        sqlite3_commit_hook(d.handle(), &ReportGate::onCommit, this);
        sqlite3_rollback_hook(d.handle(), &ReportGate::onRollback, this);
        shapeLook_.setSingleShot(true);
        shapeLook_.setInterval(0);
        QObject::connect(&shapeLook_, &QTimer::timeout, [this] { lookAtShape(); });
    }
    ~ReportGate() override {
        sqlite3_update_hook(db_.handle(), nullptr, nullptr);
        sqlite3_commit_hook(db_.handle(), nullptr, nullptr);
        sqlite3_rollback_hook(db_.handle(), nullptr, nullptr);
    }
    ReportGate(const ReportGate&) = delete;
    ReportGate& operator=(const ReportGate&) = delete;

    State state() const { return state_; }
    const QString& shapeAtOpen() const { return shapeAtOpen_; }

    void markChecked(int severity) {
        checked_ = Mark{severity, db_.dataVersion(), reportShape(db_), written_};
    }

    void open() {
        state_ = State::NotCalculated;
        deciding_ = std::exchange(checked_, std::nullopt);
        if (!deciding_) return;
        if (deciding_->severity >= NonFatalErrorFound) {
            deciding_.reset();
            state_ = State::ErrorsFound;
            return;
        }
        state_ = State::Deciding;
        // The calculation that opens it has said what it had to say: a file held now is no
        // reason to keep the preparer waiting, nor to keep the gate closed.
        const db::Database::HeldFileNotAwaited noWait;
        try {
            decide();
        } catch (const std::exception&) {
            // Held: the next read that succeeds decides.
        }
    }

    void close() {
        // Closed by a change, and told so: the cause stays known.
        if (!telling_) state_ = State::NotCalculated;
        checked_.reset();
        deciding_.reset();
        shapeLook_.stop();
    }

    bool isOpen() {
        if (state_ == State::Deciding) decide();
        if (state_ != State::Open) return false;
        // Another program's change is not seen by the connection's hook; the file's own count of
        // changes by others tells it.
        const std::optional<std::int64_t> version = readVersion(db_);
        if (!version) return closeByChange(State::Unreadable);
        if (*version != versionAtOpen_) return closeByChange(State::ChangedOutside);
        if (shapeUnread_) {
            const std::optional<QString> shape = readShape(db_);
            shapeUnread_ = false;
            if (!shape) return closeByChange(State::Unreadable);
            if (*shape != shapeAtOpen_) return closeByChange(State::ChangedHere);
        }
        return true;
    }

    // The copy Save As made, open on this gate's connection: compared as it is now with the
    // copy as it was made.
    void follow(const EcrGate::Carried& carried, const FileMark& made) {
        checked_.reset();
        deciding_.reset();
        if (carried.state != State::Open) {
            state_ = carried.state == State::Deciding ? State::NotCalculated : carried.state;
            return;
        }
        // The copy has just been read as it opened: a hold now is a new one, not waited for, and
        // the copy is not offered.
        const db::Database::HeldFileNotAwaited noWait;
        try {
            // Another program's change after the connection opened the copy...
            if (db_.changedByOthers()) {
                state_ = State::ChangedOutside;
                return;
            }
            const std::int64_t version = db_.dataVersion();
            // ...and before: a commit to the file rewrites its first page, where its count of
            // changes stands, and a journal left beside it is rolled back into it as it opens.
            const FileMark now = MarkOf(ws().CrfPath);
            const auto readable = [](const FileMark& m) { return m.exists() && m.digest != "-"; };
            if (!readable(made) || !readable(now)) {
                state_ = State::Unreadable;
                return;
            }
            if (now != made) {
                state_ = State::ChangedOutside;
                return;
            }
            openOn(version, carried.shape);
        } catch (const std::exception&) {
            state_ = State::Unreadable;
        }
    }

private:
    static void onRow(void* gate, int, const char* database, const char* table, sqlite3_int64) {
        static_cast<ReportGate*>(gate)->rowWritten(database, table);
    }
    static int onCommit(void* gate) {
        static_cast<ReportGate*>(gate)->inTransaction_ = 0;
        return 0;
    }
    static void onRollback(void* gate) {
        auto* g = static_cast<ReportGate*>(gate);
        // Undone: as if never written.
        g->written_ -= g->inTransaction_;
        g->inTransaction_ = 0;
    }

    // Told by the connection inside its write: no query may run here.
    void rowWritten(const char* database, const char* table) {
        // Temporary tables are no part of the report file.
        if (std::strcmp(database, "main") != 0) return;
        if (!isOwnBookkeeping(table)) {
            ++written_;
            ++inTransaction_;
            if (state_ == State::Open && quietDepth == 0) closeByChange(State::ChangedHere);
            return;
        }
        if (strcasecmp(table, "Worksheets") != 0) return;
        // The registry records every make: a table may have been made again.
        for (std::optional<Mark>* m : {&checked_, &deciding_})
            if (*m) (*m)->registryWritten = true;
        if (state_ == State::Open && quietDepth == 0) {
            shapeUnread_ = true;
            // Looked at once the writing is over.
            if (!shapeLook_.isActive()) shapeLook_.start();
        }
    }

    void lookAtShape() {
        // Only a look: a file held for the moment leaves the comparison to the next read.
        const db::Database::HeldFileNotAwaited noWait;
        try {
            isOpen();
        } catch (const std::exception&) {
        }
    }

    // Decides on the mark the gate waits to open on: it opens unless anything was written to the
    // report since the checks read it. A held file throws, and the mark waits on.
    void decide() {
        const Mark m = *deciding_;
        if (written_ != m.written) {
            deciding_.reset();
            state_ = State::ChangedHere;
            return;
        }
        const std::optional<std::int64_t> version = readVersion(db_);
        const std::optional<QString> shape = m.registryWritten ? readShape(db_) : m.shape;
        deciding_.reset();
        if (!version || !shape)
            state_ = State::Unreadable;
        else if (*version != m.version)
            state_ = State::ChangedOutside;
        else if (*shape != m.shape)
            state_ = State::ChangedHere;
        else
            openOn(m.version, m.shape);
    }

    void openOn(std::int64_t version, const QString& shape) {
        state_ = State::Open;
        versionAtOpen_ = version;
        shapeAtOpen_ = shape;
        shapeUnread_ = false;
    }

    // Always false: what isOpen answers once it has closed.
    bool closeByChange(State why) {
        state_ = why;
        shapeLook_.stop();
        if (toldOnClosedByChange) {
            const QScopedValueRollback<bool> telling(telling_, true);
            toldOnClosedByChange();
        }
        return false;
    }

    db::Database& db_;
    State state_ = State::NotCalculated;
    std::optional<Mark> checked_;   // the last checks' mark, until the gate opens on it
    std::optional<Mark> deciding_;  // the mark it opens on at the next read (Deciding)
    std::int64_t versionAtOpen_ = 0;
    QString shapeAtOpen_;
    bool shapeUnread_ = false;  // a table may have been made again since it opened
    quint64 written_ = 0;       // the rows written to the report's own tables and kept
    quint64 inTransaction_ = 0; // of those, the rows of the transaction under way
    bool telling_ = false;
    QTimer shapeLook_;
};

// The gate of the open report's connection; made for it when asked to.
ReportGate* gateOfOpenReport(bool make) {
    const auto& s = ws();
    if (!s.CrfDatabase) return nullptr;
    db::Database& d = *s.CrfDatabase;
    if (auto* g = dynamic_cast<ReportGate*>(d.companion())) return g;
    if (!make) return nullptr;
    auto made = std::make_unique<ReportGate>(d);
    ReportGate* g = made.get();
    d.setCompanion(std::move(made));
    return g;
}

// The gate that decides for the open report now; none while no report is open.
ReportGate* gateAsked() { return ws().isOpen() ? gateOfOpenReport(false) : nullptr; }

}  // namespace

void EcrGate::markChecked(int severity) {
    ws().db();  // throws when no report is open
    gateOfOpenReport(true)->markChecked(severity);
}

void EcrGate::open() {
    if (ReportGate* g = gateAsked()) g->open();
}

void EcrGate::close() {
    if (ReportGate* g = gateOfOpenReport(false)) g->close();
}

bool EcrGate::isOpen() {
    ReportGate* g = gateAsked();
    return g && g->isOpen();
}

EcrGate::State EcrGate::state() {
    const ReportGate* g = gateAsked();
    return g ? g->state() : State::NotCalculated;
}

bool EcrGate::closedByOutsideChange() { return state() == State::ChangedOutside; }

EcrGate::Carried EcrGate::carriedToCopy() {
    ReportGate* g = gateAsked();
    if (!g) return {};
    // The copy has just read the file, so a hold now is a new one: it is not waited for, and
    // its copy is not offered.
    const db::Database::HeldFileNotAwaited noWait;
    try {
        if (g->isOpen()) return {State::Open, g->shapeAtOpen()};
    } catch (const std::exception&) {
        return {State::Unreadable, {}};
    }
    return {g->state(), {}};
}

void EcrGate::followCopy(const Carried& carried, const FileMark& made) {
    if (!ws().isOpen()) return;
    gateOfOpenReport(true)->follow(carried, made);
}

namespace {

// Why the gate stands closed in that state.
QString closedStateText(State state) {
    switch (state) {
    case State::Open:
        return {};
    case State::NotCalculated:
        return QStringLiteral("No Calculate Entire CRF has checked the report as it stands now.  Calculate Entire CRF, "
                              "then build the ECR file once its edit checks find no non-fatal error.");
    case State::ErrorsFound:
        return QStringLiteral("The edit checks of the last Calculate Entire CRF found one or more errors that must be "
                              "cleared before an ECR file can be built.  The Edit Check Results window lists them; "
                              "correct them and Calculate Entire CRF again.");
    case State::Deciding:
        return QStringLiteral("Another program holds the report file just now, so whether it changed since the last "
                              "Calculate Entire CRF cannot be read.  Build the ECR file once that program has let the "
                              "file go.");
    case State::ChangedOutside:
        return EcrGate::changedOutsideText();
    case State::Unreadable:
        return QStringLiteral("The report file could not be read to tell whether it changed since the last Calculate "
                              "Entire CRF.  Calculate Entire CRF again, then build the ECR file.");
    case State::ChangedHere:
        break;
    }
    return QStringLiteral("The report has changed since the last Calculate Entire CRF, so the edit checks no longer "
                          "hold for it.  Calculate Entire CRF again, then build the ECR file.");
}

}  // namespace

QString EcrGate::reportLeftFileText() {
    const QString gone = ReportNotAtPathText();
    if (gone.isEmpty()) return {};
    return gone + QStringLiteral("\n\nAn ECR file can be built once the report is on disk again.");
}

QString EcrGate::closedText() {
    if (state() == State::Open) return {};
    // Whatever else holds the build back, nothing can be mended before the report is on disk
    // again: said first.
    if (const QString gone = reportLeftFileText(); !gone.isEmpty())
        return gone + QStringLiteral("  ") + closedStateText(state());
    return closedStateText(state());
}

QString EcrGate::changedOutsideText() {
    return QStringLiteral("The report file was changed outside Brevane 2088 after the last Calculate Entire CRF, so "
                          "the edit checks no longer hold for what it holds.  Calculate Entire CRF again, then build "
                          "the ECR file.");
}

void EcrGate::setOnClosedByChange(std::function<void()> f) { toldOnClosedByChange = std::move(f); }

EcrGate::Quiet::Quiet() { ++quietDepth; }

EcrGate::Quiet::~Quiet() { --quietDepth; }

}  // namespace brevane
