/*
 * CreateReport, ExecEach and SelectInto go through db::Database and throw db::DbError when a check
 * fails. SelectInto also asks the engine directly: it prepares the query once to learn its
 * columns, then has the Database create and fill the table. WorkBesideTheWindows runs nothing
 * itself; it returns a callable that does the work once.
 */
#include "support/database_for_tests.h"

#include "core/db/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

namespace brevane::test {

std::unique_ptr<db::Database> CreateReport(const QString& path) {
    if (QFileInfo::exists(path)) throw db::DbError(QStringLiteral("The file %1 already exists.").arg(path));
    QFile file(path);
    // NewOnly makes the open fail if a file appeared at the path after the check above, so an
    // existing file is never emptied.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw db::DbError(QStringLiteral("The file %1 could not be made (%2).").arg(path, file.errorString()));
    file.close();
    auto d = db::Database::createReportInEmptyFile(path);
    // New's connection leaves the syncs of the file to its maker; a test works on the report.
    d->exec(QStringLiteral("PRAGMA synchronous = FULL"));
    return d;
}

void ExecEach(db::Database& d, const QString& sql, const std::function<bool(db::Params&)>& next) {
    // One list serves every round, so next() finds the values of the round before still in it and
    // must replace them, not append.
    db::Params params;
    d.execEachRow(sql, [&](db::RowBinder& b) {
        if (!next(params)) return false;
        if (b.size() != static_cast<int>(params.size()))
            throw db::DbError(QStringLiteral("The statement takes %1 values but %2 were given (in: %3)")
                                  .arg(b.size())
                                  .arg(params.size())
                                  .arg(sql));
        for (int i = 0; i < b.size(); ++i) b.value(i, params[static_cast<size_t>(i)]);
        return true;
    });
}

void SelectInto(db::Database& d, const QString& newTable, const QString& selectSql, const db::Params& params,
                const QString& indexesFrom) {
    db::Transaction tx(d);
    if (d.tableExists(newTable)) throw db::DbError(QStringLiteral("Table %1 already exists.").arg(newTable));
    db::TableSchema t;
    t.name = newTable;
    {
        // The declared types of the selected columns, which only a statement of the engine's tells.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(d.handle(), selectSql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            throw db::DbError(QStringLiteral("%1 (in: %2)").arg(QString::fromUtf8(sqlite3_errmsg(d.handle())), selectSql));
        const auto finalize = qScopeGuard([st] { sqlite3_finalize(st); });
        db::RowBinder bind(d.handle(), st);
        for (int i = 0; i < bind.size() && i < static_cast<int>(params.size()); ++i)
            bind.value(i, params[static_cast<size_t>(i)]);
        // A column's storage type can be read only while the statement stands on a row, hence this
        // single step. Without a row an expression becomes Double; with one, COUNT(*) yields an
        // integer and becomes Long, and a null becomes Double.
        const bool hasRow = sqlite3_step(st) == SQLITE_ROW;
        const int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(st, i));
            const char* decl = sqlite3_column_decltype(st, i);
            if (decl) {
                t.fields.push_back(db::FieldSpec::fromDeclared(name, QString::fromUtf8(decl), false));
            } else {
                // An expression: its type comes from what it yields.
                const int type = hasRow ? sqlite3_column_type(st, i) : SQLITE_FLOAT;
                db::FieldSpec f;
                f.name = name;
                f.type = type == SQLITE_TEXT      ? db::FieldType::Memo
                         : type == SQLITE_INTEGER ? db::FieldType::Long
                                                  : db::FieldType::Double;
                t.fields.push_back(f);
            }
        }
    }
    if (!indexesFrom.isEmpty()) {
        const db::TableSchema src = d.tableSchema(indexesFrom);
        for (auto ix : src.indexes) {
            // Index names are unique across a SQLite database, so each copy is renamed. Copying A
            // to B, ndxA becomes ndxB and an index named ByDate becomes B_ByDate.
            if (ix.name.compare(QStringLiteral("ndx") + src.name, Qt::CaseInsensitive) == 0)
                ix.name = QStringLiteral("ndx") + newTable;
            else
                ix.name = newTable + QLatin1Char('_') + ix.name;
            t.indexes.push_back(ix);
        }
    }
    d.createTable(t);
    // No columns are named, so values land by position; this fits because the fields were added in
    // the order of the query's columns.
    d.exec(QStringLiteral("INSERT INTO %1 %2").arg(db::quoteIdent(newTable), selectSql), params);
    tx.commit();
}

std::function<bool()> WorkBesideTheWindows(const db::Database& d, std::function<void(db::Database& own)> work,
                                           db::Database::Mode mode) {
    // The piece is obtained here, during the call, so the returned callable keeps no reference to
    // d. It clears the piece after running, which makes a second call answer false.
    return [pieces = d.besideTheWindowsInPieces(mode, false), work = std::move(work)]() mutable {
        if (!pieces) return false;
        // The connection goes where the work ran, as soon as it is done.
        const auto letGo = qScopeGuard([&pieces] { pieces = nullptr; });
        return pieces(work);
    };
}

}  // namespace brevane::test
