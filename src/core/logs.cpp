#include "core/logs.h"

#include "core/db/database.h"
#include "core/ports.h"
#include "core/working_state.h"

#include <algorithm>

namespace brevane {

using db::FieldSpec;

namespace {

class NoMessageWindow : public MessageWindow {
public:
    void show(const ProcessLogView&) override {}
    void close() override {}
};

std::shared_ptr<MessageWindow>& installedWindow() {
    static std::shared_ptr<MessageWindow> w = std::make_shared<NoMessageWindow>();
    return w;
}

// The log's table name doubles as an SQL identifier, so only plain names are accepted.
QString checkedLogTable(const QString& process) {
    const QString table = ProcessLogTable(process);
    if (!db::isPlainIdentifier(table))
        throw db::DbError(QStringLiteral("\"%1\" is not a valid process name for a message log.").arg(process));
    return table;
}

QString levelOf(int buttons, const QString& title) {
    QString level;
    if (buttons & 16)
        level = QStringLiteral("E");
    else if (buttons & 64)
        level = QStringLiteral("I");
    else if (buttons & 32)
        level = QStringLiteral("W");
    else
        level = QStringLiteral("I");
    const QString t = title.toUpper();
    if (t.contains(QLatin1String("ERROR")))
        level = QStringLiteral("E");
    else if (t.contains(QLatin1String("WARNING")))
        level = QStringLiteral("W");
    else if (t.contains(QLatin1String("INFO")))
        level = QStringLiteral("I");
    return level;
}

// The word after "Worksheet " in the title, cut to the field's width so that a long word
// cannot make the log write fail; "CRF" when the title names no worksheet.
QString worksheetOf(const QString& title) {
    const qsizetype at = title.toUpper().indexOf(QLatin1String("WORKSHEET"));
    if (at < 0) return QStringLiteral("CRF");
    QString rest = title.mid(at + 10).trimmed();
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    if (blank >= 0) rest = rest.left(blank);
    if (rest.isEmpty()) return QStringLiteral("CRF");
    return rest.left(kErrFormWidth);
}

}  // namespace

QString ProcessLogTable(const QString& process) { return process + QStringLiteral("ErrLog"); }

std::shared_ptr<MessageWindow> setMessageWindow(std::shared_ptr<MessageWindow> window) {
    auto previous = installedWindow();
    installedWindow() = window ? std::move(window) : std::make_shared<NoMessageWindow>();
    return previous;
}

MessageWindow& messageWindow() { return *installedWindow(); }

namespace {

db::TableSchema logSchema(const QString& table) {
    db::TableSchema t;
    t.name = table;
    t.fields = {FieldSpec::text(QStringLiteral("ErrLevel"), 1), FieldSpec::text(QStringLiteral("ErrForm"), kErrFormWidth),
                FieldSpec::memo(QStringLiteral("ErrMessage"))};
    return t;
}

}  // namespace

void MakeProcessLog(const QString& process) {
    const QString table = checkedLogTable(process);
    auto& d = ws().db();
    if (!d.tableExists(table)) d.createTable(logSchema(table));
}

void StartProcessLog(const QString& process) {
    const QString table = checkedLogTable(process);
    auto& d = ws().db();
    const db::TableSchema t = logSchema(table);
    // A log the run before left empty, made as this one is made, is what a new one would be: it
    // is used as it is, so that a run that logs nothing writes nothing to the report and waits
    // for no disk. Any other is made anew, dropped and made in one commit.
    const auto emptyAlready = [&] {
        if (!d.tableExists(table)) return false;
        const db::TableSchema found = d.tableSchema(table);
        if (found.fields.size() != t.fields.size()) return false;
        for (size_t i = 0; i < t.fields.size(); ++i)
            if (found.fields[i].name.compare(t.fields[i].name, Qt::CaseInsensitive) != 0 ||
                found.fields[i].declaredType() != t.fields[i].declaredType())
                return false;
        return d.scalar(QStringLiteral("SELECT count(*) FROM ") + db::quoteIdent(found.name)).toInt() == 0;
    };
    if (!emptyAlready()) {
        db::Transaction tx(d);
        d.dropTable(table);
        d.createTable(t);
        tx.commit();
    }
    ws().CurrentLogName = process;
    messageWindow().close();
}

void SetProcessLog(const QString& process) { ws().CurrentLogName = process; }

void EndProcessLog(const QString& process, bool show, const std::vector<ProcessLogRow>& notLogged) {
    // The log is closed whatever happens while its rows are read.
    struct Closer {
        ~Closer() { ws().CurrentLogName.clear(); }
    } closer;
    if (!show) return;
    std::vector<ProcessLogRow> rows;
    try {
        const QString table = checkedLogTable(process);
        auto& d = ws().db();
        // A file made before this process ever ran has no log: there is nothing to read.
        const QString name = d.tableExists(table) ? db::quoteIdent(d.actualTableName(table)) : QString();
        if (!name.isEmpty() && d.scalar(QStringLiteral("SELECT Count(*) AS Cnt FROM ") + name).toInt() > 0)
            for (const auto& r : d.query(QStringLiteral("SELECT ErrLevel, ErrForm, ErrMessage FROM ") + name +
                                         QStringLiteral(" ORDER BY ErrForm, ErrLevel, rowid")))
                rows.push_back({r[0].toString(), r[1].toString(), r[2].toString()});
    } catch (const std::exception&) {
        if (!notLogged.empty()) ShowProcessMessages(process, notLogged);
        throw;
    }
    if (!notLogged.empty()) {
        // In the log's order, each after the rows written before it.
        rows.insert(rows.end(), notLogged.begin(), notLogged.end());
        std::stable_sort(rows.begin(), rows.end(), [](const ProcessLogRow& a, const ProcessLogRow& b) {
            if (const int c = a.form.compare(b.form, Qt::CaseInsensitive); c != 0) return c < 0;
            return a.level < b.level;
        });
    }
    if (rows.empty()) return;
    ShowProcessMessages(process, std::move(rows));
}

void ShowProcessMessages(const QString& process, std::vector<ProcessLogRow> rows) {
    ProcessLogView view;
    view.process = process;
    view.title = QStringLiteral("The following messages were generated during the ") + process +
                 QStringLiteral(" process.");
    view.rows = std::move(rows);
    messageWindow().show(view);
}

ProcessLogRow ProcessLogRowOf(const QString& prompt, int buttons, const QString& title) {
    return {levelOf(buttons, title), worksheetOf(title), prompt};
}

namespace {

// The rows kept back now, the innermost last.
std::vector<LogRowsKeptBack*>& rowsKeptBack() {
    static std::vector<LogRowsKeptBack*> keeping;
    return keeping;
}

void insertLogRow(db::Database& d, const QString& table, const ProcessLogRow& row) {
    d.exec(QStringLiteral("INSERT INTO ") + db::quoteIdent(table) +
               QStringLiteral(" (ErrLevel, ErrForm, ErrMessage) VALUES (?, ?, ?)"),
           {row.level, row.form, row.message});
}

}  // namespace

LogRowsKeptBack::LogRowsKeptBack() { rowsKeptBack().push_back(this); }

LogRowsKeptBack::~LogRowsKeptBack() {
    auto& keeping = rowsKeptBack();
    keeping.erase(std::remove(keeping.begin(), keeping.end(), this), keeping.end());
}

void LogRowsKeptBack::write() {
    if (keeping_) {
        keeping_ = false;
        auto& keeping = rowsKeptBack();
        keeping.erase(std::remove(keeping.begin(), keeping.end(), this), keeping.end());
    }
    if (rows_.empty()) return;
    if (!rowsKeptBack().empty()) {
        auto& outer = rowsKeptBack().back()->rows_;
        outer.insert(outer.end(), rows_.begin(), rows_.end());
        rows_.clear();
        return;
    }
    auto& d = ws().db();
    db::Transaction tx(d);
    for (const Kept& k : rows_) insertLogRow(d, k.table, k.row);
    tx.commit();
    rows_.clear();
}

std::vector<ProcessLogRow> LogRowsKeptBack::unwritten() const {
    std::vector<ProcessLogRow> out;
    for (const Kept& k : rows_) out.push_back(k.row);
    return out;
}

int LogMessage(const QString& prompt, int buttons, const QString& title) {
    auto& s = ws();
    if (s.CurrentLogName.isEmpty()) return services().ui->messageBox(prompt, buttons, title);
    const QString table = checkedLogTable(s.CurrentLogName);
    const ProcessLogRow row = ProcessLogRowOf(prompt, buttons, title);
    if (!rowsKeptBack().empty()) {
        rowsKeptBack().back()->rows_.push_back({table, row});
        return 0;
    }
    insertLogRow(s.db(), table, row);
    return 0;
}

}  // namespace brevane
