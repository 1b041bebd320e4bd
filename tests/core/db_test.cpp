#include "core/db/currency.h"
#include "core/db/database.h"
#include "core/db/table_records.h"
#include "core/long_operation.h"
#include "support/damage.h"
#include "support/database_for_tests.h"
#include "support/db_test_support.h"
#include "support/disk_syncs.h"
#include "support/fixtures.h"
#include "support/other_program.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <limits>
#include <thread>

using namespace brevane;
using namespace brevane::db;

namespace {

TableSchema sampleTable() {
    TableSchema t;
    t.name = QStringLiteral("Sample");
    t.fields = {FieldSpec::currency(QStringLiteral("CCNum")), FieldSpec::text(QStringLiteral("CCName"), 10),
                FieldSpec::text(QStringLiteral("Note"), 5, true), FieldSpec::integer(QStringLiteral("Small")),
                FieldSpec::dbl(QStringLiteral("Amount")), FieldSpec::date(QStringLiteral("Made")),
                FieldSpec::boolean(QStringLiteral("Flag"))};
    t.indexes = {{QStringLiteral("ndxSample"), {QStringLiteral("CCNum")}, true, true}};
    return t;
}

QByteArray fileHash(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

TEST(Currency, SumsAreExactWhereDoublesAreNot) {
    const Currency c = test::CurrencyFromDouble(4.01) + test::CurrencyFromDouble(10000.01) - test::CurrencyFromDouble(10000.00);
    EXPECT_EQ(c, Currency::fromUnits(40200));
    EXPECT_EQ(c.toDouble(), 4.02);
    EXPECT_EQ(c.toString(), QStringLiteral("4.02"));
    EXPECT_EQ(test::CurrencyFromDouble(-1.00005).toString(), QStringLiteral("-1.0001"));
    Currency p;
    ASSERT_TRUE(test::ParseCurrency(QStringLiteral("-12.345"), p));
    EXPECT_EQ(p.rounded(2).toString(), QStringLiteral("-12.35"));
    EXPECT_FALSE(test::ParseCurrency(QStringLiteral("12,5"), p));
}

TEST(Database, CostCenterShiftedBySqlIsFoundAgainByEquality) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    for (double n : {4.0, 4.01, 4.02, 5.0}) d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (?, 'x')", {n});
    // The two-step shift that renumbering uses under a unique index, in plain SQL arithmetic.
    d.exec("UPDATE Sample SET CCNum = CCNum + 10000.01 WHERE CCNum >= 4.01 AND CCNum < 5");
    d.exec("UPDATE Sample SET CCNum = CCNum - 10000.00 WHERE CCNum > 10000");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample WHERE CCNum = 4.02").toInt(), 1);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample WHERE CCNum = ?", {4.03}).toInt(), 1);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample WHERE CCNum = 4.01").toInt(), 0);
    // The value is stored as the double that reads back as the decimal.
    EXPECT_EQ(d.scalar("SELECT CCNum FROM Sample WHERE CCNum > 4 AND CCNum < 4.025").toDouble(), 4.02);
}

TEST(Database, RefusalsNameTheTableAndFieldAndWriteNothing) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    struct Case {
        const char* sql;
        Params params;
        const char* expected;
    };
    const Case cases[] = {
        {"INSERT INTO Sample (CCNum, CCName) VALUES (1, ?)", {"ABCDEFGHIJK"},
         "The value for field CCName of table Sample is longer than 10 characters."},
        {"INSERT INTO Sample (CCNum, Small) VALUES (1, ?)", {32768},
         "The value for field Small of table Sample is not a whole number from -32768 to 32767."},
        {"INSERT INTO Sample (CCNum, CCName) VALUES (1, ?)", {""},
         "The value for field CCName of table Sample is empty text, which the field does not allow."},
        {"INSERT INTO Sample (CCNum, Made) VALUES (1, ?)", {"yesterday"},
         "The value for field Made of table Sample is not a date."},
        {"INSERT INTO Sample (CCNum, Amount) VALUES (1, ?)", {"abc"},
         "The value for field Amount of table Sample is not a number."},
        {"INSERT INTO Sample (CCName) VALUES ('x')", {}, "The field CCNum of table Sample must have a value."},
        // The rule of a number field takes infinity: the layer gives it to no write.
        {"INSERT INTO Sample (CCNum, Amount) VALUES (1, ?)", {std::numeric_limits<double>::infinity()},
         "A value to be written is infinity, which is no finite number: no field of a report takes it, so it was not "
         "written."},
        {"INSERT INTO Sample (CCNum, Amount) VALUES (?, 1)", {-std::numeric_limits<double>::infinity()},
         "A value to be written is minus infinity, which is no finite number: no field of a report takes it, so it "
         "was not written."},
        {"INSERT INTO Sample (CCNum, Amount) VALUES (1, ?)", {std::numeric_limits<double>::quiet_NaN()},
         "A value to be written is not a number at all, which is no finite number: no field of a report takes it, so "
         "it was not written."},
    };
    for (const auto& c : cases) {
        try {
            d.exec(QString::fromUtf8(c.sql), c.params);
            ADD_FAILURE() << "accepted: " << c.sql;
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.expected)) << c.sql;
        }
        EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample").toInt(), 0) << c.sql;
    }
    // A wide row bound number by number is held to the same.
    bool bound = false;
    try {
        d.execEachRow("INSERT INTO Sample (CCNum, Amount) VALUES (?, ?)", [&](RowBinder& b) {
            if (bound) return false;
            b.number(0, 1.0);
            b.number(1, -std::numeric_limits<double>::infinity());
            return bound = true;
        });
        ADD_FAILURE() << "a row of minus infinity was written";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith("A value to be written is minus infinity")) << e.message().toStdString();
    }
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample").toInt(), 0);
    // A statement that only reads may look for it.
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample WHERE Amount < ?", {std::numeric_limits<double>::infinity()})
                  .toInt(),
              0);
    // Zero length is fine where the field allows it, and -32768 fits.
    d.exec("INSERT INTO Sample (CCNum, Note, Small) VALUES (1, '', -32768)");
    EXPECT_EQ(d.scalar("SELECT Note FROM Sample").toString(), QString());
    EXPECT_FALSE(d.scalar("SELECT Note FROM Sample").isNull());
}

TEST(Database, TextComparesWithoutRegardToCaseAndNullStaysApart) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.exec("INSERT INTO Sample (CCNum, CCName, Amount) VALUES (1, 'Dietary', NULL)");
    d.exec("INSERT INTO Sample (CCNum, CCName, Amount) VALUES (2, 'x', 0)");
    EXPECT_EQ(d.scalar("SELECT CCNum FROM Sample WHERE CCName = 'DIETARY'").toInt(), 1);
    EXPECT_TRUE(d.scalar("SELECT Amount FROM Sample WHERE CCNum = 1").isNull());
    EXPECT_FALSE(d.scalar("SELECT Amount FROM Sample WHERE CCNum = 2").isNull());
    EXPECT_EQ(d.scalar("SELECT Amount FROM Sample WHERE CCNum = 2").toDouble(), 0.0);
}

TEST(Database, ForEachRowReadsFieldsStraightFromTheStatement) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.exec("INSERT INTO Sample (CCNum, CCName, Amount, Small) VALUES (1, 'Dietary', NULL, 7)");
    d.exec("INSERT INTO Sample (CCNum, CCName, Amount, Small) VALUES (2.5, 'Ä x', 0, NULL)");
    d.exec("INSERT INTO Sample (CCNum, CCName, Amount) VALUES (3, 'Laundry', -12.25)");
    struct Seen {
        double ccNum;
        QString name;
        bool amountNull;
        double amount;
        bool smallNull;
        std::int64_t small;
        int fields;
    };
    std::vector<Seen> seen;
    d.forEachRow("SELECT CCNum, CCName, Amount, Small FROM Sample WHERE CCNum >= ? ORDER BY CCNum DESC", {2},
                 [&](const RowView& row) {
                     // The connection stays usable while the rows are read.
                     EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample").toInt(), 3);
                     seen.push_back({row.toDouble(0), row.toString(1), row.isNull(2), row.toDouble(2),
                                     row.isNull(3), row.toInt64(3), row.size()});
                 });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].ccNum, 3.0);
    EXPECT_EQ(seen[0].name, QStringLiteral("Laundry"));
    EXPECT_FALSE(seen[0].amountNull);
    EXPECT_EQ(seen[0].amount, -12.25);
    EXPECT_TRUE(seen[0].smallNull);
    EXPECT_EQ(seen[1].ccNum, 2.5);
    EXPECT_EQ(seen[1].name, QStringLiteral("Ä x"));
    EXPECT_FALSE(seen[1].amountNull);  // 0 is not Null
    EXPECT_EQ(seen[1].amount, 0.0);
    EXPECT_EQ(seen[1].fields, 4);

    int rows = 0;
    d.forEachRow("SELECT Small FROM Sample WHERE CCNum = 1", {}, [&](const RowView& row) {
        ++rows;
        EXPECT_FALSE(row.isNull(0));
        EXPECT_EQ(row.toInt64(0), 7);
        EXPECT_EQ(row.number(0), std::optional<double>(7.0));
    });
    std::vector<std::optional<double>> amounts;
    d.forEachRow("SELECT Amount FROM Sample ORDER BY CCNum", {},
                 [&](const RowView& row) { amounts.push_back(row.number(0)); });
    EXPECT_EQ(amounts, (std::vector<std::optional<double>>{std::nullopt, 0.0, -12.25}));
    EXPECT_EQ(rows, 1);
    EXPECT_THROW(d.forEachRow("SELECT Missing FROM Sample", {}, [](const RowView&) {}), DbError);
}

// A wide row of amounts is read cell by cell: a stored number (whole or real) comes as a
// number, Null and text do not (a text of digits stays text), and each field read as a Value
// is the value a query's row holds.
TEST(Database, RowViewTellsStoredNumbersFromNullAndText) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.exec("INSERT INTO Sample (CCNum, CCName, Amount, Small) VALUES (1, '12', NULL, 7)");
    d.exec("INSERT INTO Sample (CCNum, CCName, Amount, Small) VALUES (2, 'Ä x', -12.25, NULL)");
    const char* sql = "SELECT CCNum, CCName, Amount, Small FROM Sample ORDER BY CCNum";
    std::vector<std::vector<std::optional<double>>> numbers;
    std::vector<std::vector<Value>> values;
    d.forEachRow(sql, {}, [&](const RowView& row) {
        numbers.emplace_back();
        values.emplace_back();
        for (int i = 0; i < row.size(); ++i) {
            numbers.back().push_back(row.storedNumber(i));
            values.back().push_back(row.value(i));
        }
    });
    using N = std::vector<std::optional<double>>;
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[0], (N{1.0, std::nullopt, std::nullopt, 7.0}));
    EXPECT_EQ(numbers[1], (N{2.0, std::nullopt, -12.25, std::nullopt}));
    EXPECT_TRUE(values[0][1].isText());
    EXPECT_EQ(values[0][1].toString(), QStringLiteral("12"));
    EXPECT_TRUE(values[0][2].isNull());
    EXPECT_TRUE(values[0][3].isInteger());
    EXPECT_EQ(values[1][1].toString(), QStringLiteral("Ä x"));
    const Rows rows = d.query(sql);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(values[0], rows[0].values());
    EXPECT_EQ(values[1], rows[1].values());
}

// Wide rows of numbers are written with their values bound straight to the statement: Null
// stays apart from 0, a field's rules still hold, and a run that leaves a value unbound (or
// binds past the end) is refused. A value repeated from the row before is kept, not bound
// again, whichever way the value before was bound.
TEST(Database, ExecEachRowBindsNumbersStraightToTheStatement) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    // Amounts: repeats, Null after 0 and 0 after Null, and rows 6 and 8 bound as values.
    const std::vector<std::optional<double>> amounts = {std::nullopt, 0.0, 0.0, std::nullopt, std::nullopt,
                                                        -12.25, 9.0, -12.25, 5.0, 5.0};
    size_t i = 0;
    d.execEachRow("INSERT INTO Sample (CCNum, CCName, Amount) VALUES (?, ?, ?)", [&](RowBinder& b) {
        if (i == amounts.size()) return false;
        EXPECT_EQ(b.size(), 3);
        b.number(0, static_cast<double>(i + 1));
        b.value(1, Value(QStringLiteral("Unit")));
        if (i == 6 || i == 8)
            b.value(2, Value(*amounts[i]));
        else
            b.number(2, amounts[i]);
        ++i;
        return true;
    });
    std::vector<std::optional<double>> read;
    d.forEachRow("SELECT Amount FROM Sample ORDER BY CCNum", {},
                 [&](const RowView& row) { read.push_back(row.number(0)); });
    EXPECT_EQ(read, amounts);
    d.exec("DELETE FROM Sample WHERE CCNum > 3");
    // The field's rules: a name longer than 10 characters is refused.
    EXPECT_THROW(d.execEachRow("INSERT INTO Sample (CCNum, CCName) VALUES (?, ?)",
                               [](RowBinder& b) {
                                   b.number(0, 9);
                                   b.value(1, Value(QStringLiteral("Far too long a name")));
                                   return true;
                               }),
                 DbError);
    EXPECT_THROW(d.execEachRow("UPDATE Sample SET Amount = ?", [](RowBinder& b) {
        b.number(1, 5);
        return true;
    }), DbError);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample").toInt(), 3);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample WHERE Amount = 5").toInt(), 0);
}

// Whole rows in the order of a narrow field, ties in the order they were written, only those
// meeting the condition.
TEST(Database, ForEachRowInOrderHandsWholeRowsInTheFieldsOrder) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    // Name, amount, in the order written.
    const std::vector<std::pair<QString, double>> written = {{"e", 50}, {"a", 10}, {"c", 30}, {"b", 30}, {"z", 90}};
    double number = 0;
    for (const auto& [name, amount] : written)
        d.exec("INSERT INTO Sample (CCNum, CCName, Amount) VALUES (?, ?, ?)", {++number, name, amount});
    QStringList seen;
    d.forEachRowInOrder("Sample", "Amount < 90", "Amount", [&](const RowView& row) {
        seen << QStringLiteral("%1 %2 %3").arg(row.toString(1)).arg(row.toDouble(0)).arg(row.toDouble(4));
    });
    // "c" and "b" tie at 30: "c" was written first.
    EXPECT_EQ(seen, QStringList({"a 2 10", "c 3 30", "b 4 30", "e 1 50"}));
}

// Read a few rows to a statement, a table gives every row once, in rowid order, from the least
// rowid there can be to the greatest.
TEST(Database, ForEachRowInPiecesHandsEveryRowFromTheLeastRowid) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    const qint64 least = std::numeric_limits<qint64>::min(), most = std::numeric_limits<qint64>::max();
    const std::vector<qint64> rowids = {most, 5, least, -1, 0, least + 1, 7};
    double number = 0;
    for (const qint64 rowid : rowids)
        d.exec("INSERT INTO Sample (rowid, CCNum) VALUES (?, ?)", {Value(static_cast<long long>(rowid)), ++number});
    std::vector<qint64> seen;
    int pieces = 0;
    d.forEachRowInPieces(
        "SELECT rowid, CCNum FROM Sample", 3, [&](const RowView& row) { seen.push_back(row.toInt64(0)); },
        [&] { ++pieces; });
    EXPECT_EQ(seen, std::vector<qint64>({least, least + 1, -1, 0, 5, 7, most}));
    // Three full pieces, the last of one row.
    EXPECT_EQ(pieces, 3);
}

// A copy in memory holds what the file holds, under the same rules, and what is written to
// it stays there.
TEST(Database, InMemoryCopyHoldsTheFilesTablesAndLeavesTheFileAlone) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.exec("INSERT INTO Sample (CCNum, CCName, Amount) VALUES (4.01, 'Dietary', 7)");
    auto copy = Database::inMemoryCopy(d);
    EXPECT_EQ(copy->scalar("SELECT CCName FROM Sample WHERE CCNum = 4.01").toString(), QStringLiteral("Dietary"));
    EXPECT_THROW(copy->exec("INSERT INTO Sample (CCNum, CCName) VALUES (5, 'Far too long a name')"), DbError);
    copy->exec("UPDATE Sample SET Amount = 8");
    EXPECT_EQ(d.scalar("SELECT Amount FROM Sample").toDouble(), 7.0);
    EXPECT_EQ(copy->scalar("PRAGMA application_id").toInt(), Database::kApplicationId);
}

TEST(Database, QueryFunctionsOfTheWorksheets) {
    test::TempReport r;
    auto& d = r.db();
    EXPECT_EQ(d.scalar("SELECT Int(-2.5)").toInt(), -3);
    EXPECT_EQ(d.scalar("SELECT Fix(-2.5)").toInt(), -2);
    EXPECT_EQ(d.scalar("SELECT UCase('Accum')").toString(), QStringLiteral("ACCUM"));
    EXPECT_EQ(d.scalar("SELECT iif(1 > 0, 'yes', 'no')").toString(), QStringLiteral("yes"));
    EXPECT_EQ(d.scalar("SELECT Nz(NULL, 7)").toInt(), 7);
    EXPECT_EQ(d.scalar("SELECT RoundHalfAway(2.345, 2)").toDouble(), 2.35);
    EXPECT_EQ(d.scalar("SELECT Mid('Worksheet A1', 11)").toString(), QStringLiteral("A1"));
}

TEST(Database, SelectIntoKeepsDeclaredTypesRulesAndIndexes) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.exec("INSERT INTO Sample (CCNum, CCName, Small) VALUES (4.01, 'Admin', 3)");
    test::SelectInto(d, "Copy", "SELECT * FROM Sample", {}, "Sample");
    const TableSchema s = d.tableSchema("Copy");
    ASSERT_EQ(s.fields.size(), 7u);
    EXPECT_EQ(s.fields[1].type, FieldType::Text);
    EXPECT_EQ(s.fields[1].size, 10);
    EXPECT_EQ(s.fields[0].type, FieldType::Currency);
    ASSERT_EQ(s.indexes.size(), 1u);
    EXPECT_EQ(s.indexes[0].name, QStringLiteral("ndxCopy"));
    EXPECT_TRUE(s.indexes[0].disallowNull);
    EXPECT_THROW(d.exec("INSERT INTO Copy (CCNum) VALUES (4.01)"), DbError);   // unique
    EXPECT_THROW(d.exec("INSERT INTO Copy (CCNum, CCName) VALUES (5, 'ABCDEFGHIJKL')"), DbError);
    // Currency columns of the copy are made exact as well.
    d.exec("UPDATE Copy SET CCNum = CCNum + 10000.01");
    d.exec("UPDATE Copy SET CCNum = CCNum - 10000.00");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Copy WHERE CCNum = 4.02").toInt(), 1);
}

TEST(Database, RebuildAndColumnChangesKeepTheRest) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.exec("INSERT INTO Sample (CCNum, CCName, Amount) VALUES (1, 'a', 2.5)");
    d.addColumn("Sample", FieldSpec::dbl("CC_400"));
    d.exec("UPDATE Sample SET CC_400 = 9");
    d.dropColumn("Sample", "Amount");
    EXPECT_EQ(d.fieldNames("Sample"),
              QStringList({"CCNum", "CCName", "Note", "Small", "Made", "Flag", "CC_400"}));
    EXPECT_EQ(d.scalar("SELECT CC_400 FROM Sample WHERE CCNum = 1").toDouble(), 9.0);
    EXPECT_EQ(d.tableSchema("Sample").indexes.size(), 1u);
    EXPECT_THROW(d.exec("INSERT INTO Sample (CCNum) VALUES (1)"), DbError);
}

TEST(Database, TransactionsAreAllOrNothingAndNest) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    try {
        Transaction outer(d);
        d.exec("INSERT INTO Sample (CCNum) VALUES (1)");
        {
            Transaction inner(d);
            d.exec("INSERT INTO Sample (CCNum) VALUES (2)");
            inner.commit();
        }
        d.exec("INSERT INTO Sample (CCNum) VALUES (1)");  // fails: unique
        outer.commit();
    } catch (const DbError&) {
    }
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample").toInt(), 0);
    {
        Transaction t(d);
        d.exec("INSERT INTO Sample (CCNum) VALUES (3)");
        t.commit();
    }
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample").toInt(), 1);

    // A whole operation that fails leaves the file byte for byte as it was: not even the
    // change counter in its header moves.
    const QByteArray before = fileHash(r.path());
    {
        Transaction t(d);
        d.exec("INSERT INTO Sample (CCNum) VALUES (4)");
    }
    EXPECT_EQ(fileHash(r.path()), before);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample").toInt(), 1);
}

TEST(Database, ForeignFilesAreRefusedAndLeftUnchanged) {
    QTemporaryDir dir;
    const QString text = dir.filePath("x.CRF");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Provider list\r\nnot a database\r\n");
    }
    const QString other = dir.filePath("other.CRF");
    {
        // An SQLite file of another program.
        test::ServicesScope scope;
        auto tmp = test::CreateReport(dir.filePath("seed.db"));
        tmp->exec("PRAGMA application_id = 0");
        tmp->exec("CREATE TABLE t (x)");
        tmp.reset();
        ASSERT_TRUE(QFile::rename(dir.filePath("seed.db"), other));
    }
    for (const QString& p : {text, other}) {
        const QByteArray before = fileHash(p);
        const qint64 size = QFileInfo(p).size();
        try {
            Database::openReport(p);
            ADD_FAILURE() << "opened " << p.toStdString();
        } catch (const NotAReportFile& e) {
            EXPECT_TRUE(e.message().contains("not a Brevane 2088 cost report file")) << e.message().toStdString();
        }
        EXPECT_EQ(fileHash(p), before);
        EXPECT_EQ(QFileInfo(p).size(), size);
    }
    // A report file of ours opens, and carries the marks.
    const QString ours = dir.filePath("ours.CRF");
    test::CreateReport(ours);
    auto db = Database::openReport(ours);
    EXPECT_EQ(db->scalar("PRAGMA application_id").toInt(), Database::kApplicationId);
    EXPECT_EQ(db->scalar("PRAGMA user_version").toInt(), Database::kUserVersion);
    // A second database opened read-only cannot be written.
    auto ro = Database::openReport(ours, Database::Mode::ReadOnly);
    EXPECT_THROW(ro->exec("CREATE TABLE t (x)"), DbError);
}

// A name or header line is one line of print: Text fields refuse control characters (a line
// break, a tab, a page-control character) and NUL; Memo fields keep line breaks.
TEST(Database, TextFieldsRefuseControlCharacters) {
    test::TempReport r;
    auto& d = r.db();
    TableSchema t = sampleTable();
    t.fields.push_back(FieldSpec::memo(QStringLiteral("Remarks")));
    d.createTable(t);
    for (const char16_t c : {u'\n', u'\r', u'\t', u'\x0c', u'\x01', u'\x02', u'\x1f', u'\x7f'}) {
        const QString name = QStringLiteral("Ward") + QChar(c) + QStringLiteral("A");
        try {
            d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (1, ?)", {name});
            ADD_FAILURE() << "accepted character " << int(c);
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("The value for field CCName of table Sample holds a line break, a tab "
                                                  "or another control character."))
                << int(c);
        }
    }
    EXPECT_THROW(d.exec("INSERT INTO Sample (CCNum, Note) VALUES (1, ?)", {QStringLiteral("a") + QChar(0)}), DbError);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample").toInt(), 0);
    // Letters of other languages and a memo's line breaks are text like any other.
    d.exec("INSERT INTO Sample (CCNum, CCName, Remarks) VALUES (1, ?, ?)",
           {QStringLiteral("Café Ñandú"), QStringLiteral("first line\r\nsecond line")});
    EXPECT_EQ(d.scalar("SELECT CCName FROM Sample").toString(), QStringLiteral("Café Ñandú"));
}

// The connection's settings: the rollback journal with full sync (the file at the path is the
// whole report after every commit), and a schema that may call only harmless functions.
TEST(Database, DurabilityAndSchemaTrustSettings) {
    test::TempReport r;
    auto& d = r.db();
    EXPECT_EQ(d.scalar("PRAGMA journal_mode").toString(), QStringLiteral("delete"));
    EXPECT_EQ(d.scalar("PRAGMA synchronous").toInt(), 2);
    EXPECT_EQ(d.scalar("PRAGMA trusted_schema").toInt(), 0);
    // The program's own functions are marked deterministic and innocuous.
    for (const char* name : {"int", "iif", "ucase", "nz", "roundhalfaway", "val"}) {
        const Value flags = d.scalar("SELECT max(flags) FROM pragma_function_list WHERE name = ? COLLATE NOCASE AND builtin = 0", {name});
        if (flags.isNull()) continue;  // not one of this program's functions
        EXPECT_EQ(flags.toInt() & 0x200800, 0x200800) << name;
    }
    EXPECT_FALSE(d.scalar("SELECT max(flags) FROM pragma_function_list WHERE name = 'ucase' COLLATE NOCASE").isNull());

    // A trigger planted in a report file cannot call a function that is not innocuous.
    sqlite3_create_function_v2(
        d.handle(), "SendAway", 1, SQLITE_UTF8, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 1); }, nullptr, nullptr, nullptr);
    d.exec("CREATE TABLE Notes (x)");
    d.exec("CREATE TABLE Sent (y)");
    d.exec("CREATE TRIGGER planted AFTER INSERT ON Notes BEGIN INSERT INTO Sent VALUES (SendAway(NEW.x)); END");
    EXPECT_THROW(d.exec("INSERT INTO Notes VALUES ('secret')"), DbError);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sent").toInt(), 0);
    // Harmless functions still serve the schema: a trigger may use UCase.
    d.exec("DROP TRIGGER planted");
    d.exec("CREATE TRIGGER upper AFTER INSERT ON Notes BEGIN INSERT INTO Sent VALUES (UCase(NEW.x)); END");
    d.exec("INSERT INTO Notes VALUES ('ok')");
    EXPECT_EQ(d.scalar("SELECT y FROM Sent").toString(), QStringLiteral("OK"));
}

// A change of many megabytes (more than the database engine keeps by default) stays in memory
// until its commit: nothing of it reaches the file before, and it is synced at the commit alone,
// as a change of one row is. A nested transaction undone within it is undone.
TEST(Database, AChangeOfManyMegabytesSyncsOnlyAtItsCommit) {
    const test::CountingFileLayer counting;
    test::TempReport r;
    auto& d = r.db();
    d.exec("CREATE TABLE Pages (n INTEGER, body TEXT)");
    const auto syncsOf = [](const std::function<void()>& change) {
        const long long before = test::DiskSyncs();
        change();
        return test::DiskSyncs() - before;
    };
    const long long oneRow = syncsOf([&] {
        Transaction tx(d);
        d.exec("INSERT INTO Pages VALUES (0, 'one')");
        tx.commit();
    });
    EXPECT_GT(oneRow, 0);
    const qint64 sizeBefore = QFileInfo(r.path()).size();
    const long long large = syncsOf([&] {
        Transaction tx(d);
        // 8,000 rows of 1,000 characters.
        d.exec("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 8000) "
               "INSERT INTO Pages SELECT n, printf('%.1000c', 'x') FROM k");
        {
            Transaction undone(d);
            d.exec("UPDATE Pages SET body = upper(body)");
        }
        EXPECT_EQ(QFileInfo(r.path()).size(), sizeBefore);
        tx.commit();
    });
    EXPECT_EQ(large, oneRow);
    EXPECT_GT(QFileInfo(r.path()).size(), sizeBefore + 8'000'000);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Pages WHERE body GLOB 'x*'").toInt(), 8000);
}

// Statements are prepared once per connection and reused; the cache stays bounded, follows
// changes of a table's columns, and lets the file be copied and closed.
TEST(Database, PreparedStatementsAreReusedBoundedAndFollowTableChanges) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (1, 'One')");
    EXPECT_EQ(d.query("SELECT * FROM Sample").front().size(), 7);
    const size_t before = test::CachedStatements(d);
    for (int i = 0; i < 5; ++i) d.scalar("SELECT count(*) FROM Sample WHERE CCNum = ?", {i});
    EXPECT_EQ(test::CachedStatements(d), before + 1);
    // The same statement text after a column was added reads the new column.
    d.addColumn("Sample", FieldSpec::dbl("Extra"));
    d.exec("UPDATE Sample SET Extra = 2.5");
    const auto row = d.query("SELECT * FROM Sample").front();
    EXPECT_EQ(row.size(), 8);
    EXPECT_EQ(row["Extra"], Value(2.5));
    // After the table is made again under its name, the statement runs against the new table.
    d.dropTable("Sample");
    d.exec("CREATE TABLE Sample (Other)");
    d.exec("INSERT INTO Sample VALUES ('x')");
    EXPECT_EQ(d.query("SELECT * FROM Sample").front().names(), QStringList{"Other"});
    // Many different statements: the cache keeps its bound.
    for (int i = 0; i < 3 * static_cast<int>(StatementCache::kSize); ++i)
        d.scalar(QStringLiteral("SELECT %1").arg(i));
    EXPECT_LE(test::CachedStatements(d), StatementCache::kSize);
    // Kept statements hold nothing open: the file can be copied, and a failed statement
    // leaves the next one free to run.
    EXPECT_THROW(d.exec("INSERT INTO Missing VALUES (1)"), DbError);
    QTemporaryDir dir;
    d.vacuumInto(dir.filePath("copy.CRF"));
    EXPECT_TRUE(Database::isReportFile(dir.filePath("copy.CRF")));
    // A copy its caller syncs is whole as well, and the connection's own writes are synced again
    // after it, whether the copy was made or failed.
    const int synced = d.scalar("PRAGMA synchronous").toInt();
    ASSERT_NE(synced, 0);
    d.vacuumInto(dir.filePath("unsynced.CRF"), Database::CopySync::ByCaller);
    EXPECT_TRUE(Database::isReportFile(dir.filePath("unsynced.CRF")));
    EXPECT_EQ(d.scalar("PRAGMA synchronous").toInt(), synced);
    EXPECT_THROW(d.vacuumInto(dir.filePath("unsynced.CRF"), Database::CopySync::ByCaller), DbError);
    EXPECT_EQ(d.scalar("PRAGMA synchronous").toInt(), synced);
}

// A long statement over a wide table that runs again and again (a window's block of rows read
// as the preparer moves) stays prepared; of many long ones only the few used last are kept.
TEST(Database, LongStatementsRunAgainStayPreparedAndFewAreKept) {
    test::TempReport r;
    auto& d = r.db();
    auto wide = [](int n) {
        QStringList fields;
        for (int i = 0; i < 300; ++i) fields << QStringLiteral("%1 AS Field_%2").arg(n).arg(i);
        return QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ? > 0");
    };
    ASSERT_GT(wide(0).size(), 4000);
    const size_t before = test::CachedStatements(d);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(d.query(wide(0), {i}).front()[299], Value(0));
    EXPECT_EQ(test::CachedStatements(d), before + 1);
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(d.query(wide(n), {1}).front()[0], Value(n));
    EXPECT_EQ(test::CachedStatements(d), before + StatementCache::kLongKept);
}

// The integrity check at close passes a sound file and leaves the CHECK constraints working.
TEST(Database, IntegrityCheckKeepsTheRulesOn) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (1, 'One')");
    QString problem;
    EXPECT_TRUE(d.integrityCheck(&problem)) << problem.toStdString();
    EXPECT_THROW(d.exec("INSERT INTO Sample (CCNum, Small) VALUES (2, 40000)"), DbError);
    // A statement kept from a table-wide write that skipped the constraints checks them again
    // once that write is over.
    const QString insert = "INSERT INTO Sample (CCNum, Small) VALUES (?, ?)";
    {
        RowsMeetTheirChecks known(d);
        d.exec(insert, {3, 5});
    }
    EXPECT_THROW(d.exec(insert, {4, 40000}), DbError);
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample").toInt(), 2);
}

// The engine's problems as a message shows them: the first three, each on a line of its own,
// whether the engine gave them a row each or several to a row under the line naming the
// database (as it names a free list's), and how many more there are.
TEST(Database, IntegrityProblemsAreShownAFewEachOnItsOwn) {
    const struct {
        const char* what;
        QStringList problems;
        QString shown;
    } cases[] = {
        {"one", {"*** in database main ***\nPage 5: btreeInitPage() returns error code 11"},
         "Page 5: btreeInitPage() returns error code 11"},
        {"several to a row",
         {"*** in database main ***\nMain freelist: freelist leaf count too big on page 64\nPage 65 is never used\n"
          "Page 66 is never used\nPage 67 is never used\nPage 68 is never used"},
         "Main freelist: freelist leaf count too big on page 64; Page 65 is never used; Page 66 is never used; and "
         "2 more problems"},
        {"a row each",
         {"row 3 missing from index ndxA", "row 4 missing from index ndxA", "wrong # of entries in index ndxA",
          "NULL value in A.LineNum"},
         "row 3 missing from index ndxA; row 4 missing from index ndxA; wrong # of entries in index ndxA; and 1 more "
         "problem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describeIntegrityProblems(c.problems), c.shown);
    }
}

// The whole check made on a connection of its own (on a thread beside the windows) answers as the
// report's own connection does, on the file that connection reads: sound, or damaged with the same
// reason; and nothing when the file under the name is another, so that the caller checks its own.
TEST(Database, IntegrityCheckBesideTheWindowsAnswersForTheFileTheConnectionReads) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    for (int i = 1; i <= 200; ++i) d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (?, 'Line')", {i});
    {
        Transaction tx(d);
        d.scalar("SELECT count(*) FROM Sample");
        const auto sound = d.integrityCheckBesideTheWindows()();
        ASSERT_TRUE(sound.has_value());
        EXPECT_TRUE(sound->first);
        EXPECT_TRUE(sound->second.isEmpty());
    }

    test::DamageFile(r.path(), test::Damage::IndexPage, QStringLiteral("Sample"));
    test::TellConnectionsTheFileChanged(r.path());
    {
        Transaction tx(d);
        d.scalar("SELECT count(*) FROM sqlite_schema");
        const auto damaged = d.integrityCheckBesideTheWindows()();
        QString problem;
        EXPECT_FALSE(d.integrityCheck(&problem));
        ASSERT_TRUE(damaged.has_value());
        EXPECT_FALSE(damaged->first);
        EXPECT_FALSE(problem.isEmpty());
        EXPECT_EQ(damaged->second, problem);
    }

    // Another file put under the report's name: the connection still reads the one it opened.
    QFile other(r.folder() + "/other.CRF");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_EQ(::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(r.path()).constData()), 0);
    Transaction tx(d);
    d.scalar("SELECT count(*) FROM Sample");
    EXPECT_FALSE(d.integrityCheckBesideTheWindows()().has_value());
}

// Work beside the windows runs on a connection of its own to the file the report's connection reads, on the
// thread beside the windows, and hands back what it found or the failure it met. It never waits
// for a file another program holds, shows no wait and leaves the command's one wait whole: it
// answers at once that the work is to be done on the report's own connection, which then waits.
TEST(Database, WorkBesideTheWindowsReadsTheSameFileAndNeverWaits) {
    const test::BusyTimeout shortWait(60);
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (1, 'One'), (2, 'Two')");
    const std::thread::id windows = std::this_thread::get_id();
    std::thread::id ranOn = windows;
    int rows = 0;
    EXPECT_TRUE(RunBesideTheWindows(test::WorkBesideTheWindows(d, [&](Database& own) {
        ranOn = std::this_thread::get_id();
        rows = own.scalar("SELECT count(*) FROM Sample").toInt();
    })));
    EXPECT_NE(ranOn, windows);
    EXPECT_EQ(rows, 2);
    try {
        RunBesideTheWindows(
            test::WorkBesideTheWindows(d, [](Database& own) { own.scalar("SELECT count(*) FROM NoSuchTable"); }));
        ADD_FAILURE() << "the work's failure was not told";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("no such table: NoSuchTable")) << e.message().toStdString();
    }

    test::OtherProgram other(r.path());
    other.ok("BEGIN EXCLUSIVE");
    int waits = 0;
    const Database::HeldFileWait before = Database::setHeldFileWait({[&](const QString&, int) { ++waits; }, {}});
    {
        const Database::HeldFileWaitOnce command;
        bool ran = false;
        EXPECT_FALSE(RunBesideTheWindows(test::WorkBesideTheWindows(d, [&](Database&) { ran = true; })));
        EXPECT_FALSE(ran);
        EXPECT_EQ(waits, 0);
        EXPECT_THROW(d.scalar("SELECT count(*) FROM Sample"), DbError);
        EXPECT_GT(waits, 0);
    }
    Database::setHeldFileWait(before);
    other.ok("ROLLBACK");
}

// Pieces of work beside the windows go on one connection of their own, opened by the first and kept for the
// next, each on the thread that runs it, for as long as the file under the name is the one the
// report's connection reads: a check and a copy read the schema once. A connection for one pass
// over the file keeps a few megabytes of its pages, as the engine does by default, not the
// working connection's large cache.
TEST(Database, PiecesOfWorkBesideTheWindowsGoOnOneConnection) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (1, 'One'), (2, 'Two')");
    Transaction read(d);
    d.scalar("SELECT count(*) FROM Sample");
    const Database::PiecesBesideTheWindows pieces = d.besideTheWindowsInPieces(Database::Mode::ReadWrite, true);
    int cache = 0, rows = 0, marked = 0;
    bool mayWrite = false;
    EXPECT_TRUE(RunBesideTheWindows([&] {
        return pieces([&](Database& own) {
            cache = own.scalar("PRAGMA cache_size").toInt();
            // What this connection alone will know again.
            sqlite3_exec(own.handle(), "PRAGMA cache_size = -1999", nullptr, nullptr, nullptr);
        });
    }));
    EXPECT_TRUE(RunBesideTheWindows([&] {
        return pieces([&](Database& own) {
            marked = own.scalar("PRAGMA cache_size").toInt();
            rows = own.scalar("SELECT count(*) FROM Sample").toInt();
            mayWrite = !own.isReadOnly();
        });
    }));
    EXPECT_EQ(cache, -2000);
    EXPECT_EQ(marked, -1999);
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(mayWrite);
    EXPECT_EQ(d.scalar("PRAGMA cache_size").toInt(), -65536);

    // Another file put under the report's name: no piece runs there any more.
    QFile other(r.folder() + "/other.CRF");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_EQ(::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(r.path()).constData()), 0);
    bool ran = false;
    EXPECT_FALSE(pieces([&](Database&) { ran = true; }));
    EXPECT_FALSE(ran);
}

// Each field type's rule, as the file was written by another program with the rules switched
// off: a value its field does not take is found and named, one it takes is not; a field of a
// type this layer did not declare takes anything.
// A value that breaks a rule its field's type gives it is found, with the rule: a number field's
// type, a whole number's range, a date's form, a text field's length (in characters), its empty
// text and its control characters. A Memo field and a field of a type this layer did not declare
// take anything. The value is shown cut to a line, with its control characters as blanks.
TEST(Database, ValuesThatBreakTheirFieldsRulesAreFound) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    TableSchema longs;
    longs.name = QStringLiteral("Counts");
    longs.fields = {FieldSpec::longInt(QStringLiteral("Many")), FieldSpec::memo(QStringLiteral("Notes"))};
    d.createTable(longs);
    d.exec("CREATE TABLE Loose (Anything)");
    d.exec("INSERT INTO Loose VALUES ('abc')");
    struct Case {
        const char* field;
        Value value;
        const char* broken;  // what the message says of it; null when it breaks nothing
        const char* shown = nullptr;  // how it is shown, when not as it is
    };
    const Case cases[] = {
        {"Amount", Value("abc"), "is not a number"},
        {"Amount", Value(12.5), nullptr},
        {"Amount", Value(), nullptr},
        {"Small", Value(40000), "is not a whole number from -32768 to 32767"},
        {"Small", Value(2.5), "is not a whole number from -32768 to 32767"},
        {"Small", Value(-32768), nullptr},
        {"Flag", Value(2), "is not True or False"},
        {"Flag", Value(1), nullptr},
        {"Made", Value(45000), "is not a date"},
        {"Made", Value("2026-13-45 10:00:00"), "is not a date"},
        {"Made", Value("2026-12-14 09:30:00"), nullptr},
        {"CCName", Value("abcdefghijk"), "is longer than 10 characters"},
        {"CCName", Value(QString::fromUtf8("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9")), nullptr},
        {"CCName", Value(""), "is empty text, which the field does not allow"},
        {"CCName", Value("a\tb\fc"), "holds a line break, a tab or another control character", "a b c"},
        {"CCName", Value(QString(50, 'z') + "\n"), "is longer than 10 characters",
         "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz..."},
        {"Note", Value(""), nullptr},
        {"Note", Value("five!"), nullptr},
    };
    // A Memo field takes any text but one that is no UTF-8 (here a surrogate's bytes).
    QStringList expected{"Counts.Many row 1 3000000000: is not a whole number from -2147483648 to 2147483647",
                         "Counts.Notes row 2 " + QString::fromUtf8("\xed\xa0\x80") +
                             ": is no text in UTF-8, the encoding of every text of a report"};
    d.exec("PRAGMA ignore_check_constraints = ON");
    d.exec("INSERT INTO Counts (Many, Notes) VALUES (3000000000, 'a' || char(12) || 'b')");
    d.exec("INSERT INTO Counts (Many, Notes) VALUES (1, CAST(x'eda080' AS TEXT))");
    int row = 0;
    for (const Case& c : cases) {
        d.exec(QStringLiteral("INSERT INTO Sample (CCNum, %1) VALUES (?, ?)").arg(c.field), {++row, c.value});
        // Sample has no LineNum: its rows are named by their place.
        if (c.broken)
            expected << QStringLiteral("Sample.%1 row %2 %3: %4")
                            .arg(c.field)
                            .arg(row)
                            .arg(c.shown ? QString(c.shown) : c.value.toString(), c.broken);
    }
    // A text cut in the middle of a character, which its field's rules let through.
    d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (?, CAST(x'41c328' AS TEXT))", {++row});
    expected << QStringLiteral("Sample.CCName row %1 %2: is no text in UTF-8, the encoding of every text of a report")
                    .arg(row)
                    .arg(QString::fromUtf8("A\xc3("));
    // Infinity passes the rule of a number field, as another program writes it.
    d.exec("PRAGMA ignore_check_constraints = OFF");
    d.exec("INSERT INTO Sample (CCNum, Amount) VALUES (100, 9e999)");
    d.exec("INSERT INTO Sample (CCNum, Amount) VALUES (-9e999, 5)");
    expected << QStringLiteral("Sample.Amount row %1 inf: is no finite number").arg(row + 1)
             << QStringLiteral("Sample.CCNum row %1 -inf: is no finite number").arg(row + 2);
    auto mistyped = [&] {
        QStringList found;
        for (const auto& m : d.mistypedValues(100))
            found << m.table + "." + m.field + " " + m.row + " " + m.value + ": " + m.rule;
        return found;
    };
    EXPECT_EQ(mistyped(), expected);
    // Within a change not yet committed, what the connection reads is what counts.
    Transaction tx(d);
    d.exec("UPDATE Sample SET Amount = 9e999 WHERE CCNum = 2");
    expected.insert(3, "Sample.Amount row 2 inf: is no finite number");
    EXPECT_EQ(mistyped(), expected);
}

// The wide allocation tables hold a few fields and then number fields to the end, whose records
// are read from their kinds alone: a text, a blob or infinity among them is found in whichever of
// them it stands, beside reals, whole numbers and empty cells, and nothing else is: read from the
// pages and by the engine alike (where the pages cannot be read), whose function takes the values
// of a row a part at a time.
TEST(Database, ValuesThatBreakTheRuleOfOneNumberFieldAmongManyAreFound) {
    test::TempReport r;
    auto& d = r.db();
    TableSchema t;
    t.name = QStringLiteral("Wide");
    t.fields = {FieldSpec::currency(QStringLiteral("LineNum")), FieldSpec::text(QStringLiteral("CCName"), 10)};
    QStringList columns;
    for (int k = 1; k <= 300; ++k) {
        columns << QStringLiteral("CC_%1").arg(k * 100);
        t.fields.push_back(FieldSpec::dbl(columns.back()));
    }
    d.createTable(t);
    // Every row holds 0 in even fields, a real in odd ones but the last ten, which are empty.
    const QString values = [&] {
        QStringList v;
        for (int k = 1; k <= 300; ++k) v << (k > 290 ? QStringLiteral("NULL") : k % 2 ? QStringLiteral("%1.25").arg(k) : "0");
        return v.join(", ");
    }();
    const struct {
        double line;
        const char* field;  // the field given the value, or none
        const char* value;
        const char* found;  // how it is named; none when it breaks nothing
    } rows[] = {
        {1, nullptr, nullptr, nullptr},
        {2, "CC_3900", "9e999", "Wide.CC_3900 line 2 inf: is no finite number"},
        {3, "CC_100", "-9e999", "Wide.CC_100 line 3 -inf: is no finite number"},
        {4, "CC_2000", "'abc'", "Wide.CC_2000 line 4 abc: is not a number"},
        {5, "CC_4000", "x'4142'", "Wide.CC_4000 line 5 AB: is not a number"},
        {6, "CC_1500", "-0.0", nullptr},
        {7, "CC_3100", "1e308", nullptr},
        {8, "CC_29500", "'abc'", "Wide.CC_29500 line 8 abc: is not a number"},
        {9, "CC_12700", "9e999", "Wide.CC_12700 line 9 inf: is no finite number"},
    };
    d.exec("PRAGMA ignore_check_constraints = ON");
    QStringList expected;
    for (const auto& row : rows) {
        d.exec(QStringLiteral("INSERT INTO Wide (LineNum, CCName, %1) VALUES (?, 'x', %2)").arg(columns.join(", "), values),
               {row.line});
        if (row.field)
            d.exec(QStringLiteral("UPDATE Wide SET %1 = %2 WHERE LineNum = ?").arg(row.field, row.value), {row.line});
        if (row.found) expected << QString::fromUtf8(row.found);
    }
    // A row whose every number field is whole or empty, and one with a text where its name stands.
    d.exec("INSERT INTO Wide (LineNum, CCName, CC_100, CC_4000) VALUES (10, 'y', 1, 2)");
    d.exec("INSERT INTO Wide (LineNum, CCName, CC_100) VALUES (11, 'abcdefghijk', 'z')");
    expected << "Wide.CCName line 11 abcdefghijk: is longer than 10 characters"
             << "Wide.CC_100 line 11 z: is not a number";
    struct PagesRead {
        ~PagesRead() { SetRecordsReadFromPages(true); }
    } restore;
    for (const bool fromPages : {true, false}) {
        SetRecordsReadFromPages(fromPages);
        QStringList found;
        for (const auto& m : d.mistypedValues(100))
            found << m.table + "." + m.field + " " + m.row + " " + m.value + ": " + m.rule;
        EXPECT_EQ(found, expected) << (fromPages ? "from the pages" : "by the engine");
    }
}

// Every rule this layer gives a field is a CHECK constraint of the field, and the database
// engine's check of the whole file can evaluate each of them again for every row (SQLite 3.40's
// integrity_check does unless the connection switched its CHECK constraints off): the engine's
// check and the field-rule pass vouch for the same values, so a file needs only one of them. One
// value at a time, written with the rules switched off: the engine's check with the rules finds
// every value that breaks a rule, each as a broken rule and none as damage, and passes every
// value the rules take; the field-rule pass finds the same values. Only on a connection that may
// write: one that may only read leaves the CHECK constraints out of the schema it reads, and its
// check passes every value, saying that it did not check them. (The program's checks leave the
// rules to the field-rule pass, which costs a fraction of the engine's evaluation on the wide
// allocation tables: the size benchmark's BM_FileChecks.)
TEST(Database, TheEnginesWholeCheckEvaluatesEveryFieldRule) {
    test::TempReport r;
    auto& d = r.db();
    TableSchema t = sampleTable();
    t.fields.push_back(FieldSpec::longInt(QStringLiteral("Many")));
    d.createTable(t);
    struct Case {
        const char* field;
        Value value;
        bool breaks;
    };
    const Case cases[] = {
        {"Amount", Value("abc"), true},        {"Amount", Value(12.5), false},
        {"Small", Value(40000), true},
        {"Small", Value(2.5), true},           {"Small", Value(-32768), false},
        {"Many", Value(3000000000LL), true},   {"Many", Value(-2147483648LL), false},
        {"Flag", Value(2), true},              {"Flag", Value(0), false},
        {"Made", Value(45000), true},          {"Made", Value("2026-13-45 10:00:00"), true},
        {"Made", Value("2026-12-14 09:30:00"), false},
        {"CCName", Value("abcdefghijk"), true}, {"CCName", Value(""), true},
        {"CCName", Value("a b"), false},      {"CCName", Value("a\tb"), true},
        {"Note", Value(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(c.field, c.value.toString()).toStdString());
        d.exec("DELETE FROM Sample");
        d.exec("PRAGMA ignore_check_constraints = ON");
        d.exec(QStringLiteral("INSERT INTO Sample (CCNum, %1) VALUES (1, ?)").arg(c.field),
               {c.value});
        d.exec("PRAGMA ignore_check_constraints = OFF");
        const Database::WholeCheck found = d.checkWhole(true);
        EXPECT_TRUE(found.damage.isEmpty()) << found.damage.join("; ").toStdString();
        EXPECT_EQ(!found.brokenRules.isEmpty(), c.breaks) << found.brokenRules.join("; ").toStdString();
        EXPECT_EQ(!d.mistypedValues().empty(), c.breaks);
    }
    d.exec("PRAGMA ignore_check_constraints = ON");
    d.exec("UPDATE Sample SET Amount = 'abc'");
    {
        RowsMeetTheirChecks known(d);
        const Database::WholeCheck found = d.checkWhole(true);
        EXPECT_FALSE(found.brokenRules.isEmpty());
        EXPECT_TRUE(found.rulesChecked);
    }
    d.exec("PRAGMA ignore_check_constraints = OFF");
    const Database::WholeCheck readOnly = Database::openReport(r.path(), Database::Mode::ReadOnly)->checkWhole(true);
    EXPECT_TRUE(readOnly.passed());
    EXPECT_FALSE(readOnly.rulesChecked);
    // Without them, the check is of the file's structure alone, and says so.
    const Database::WholeCheck structure = d.checkWhole();
    EXPECT_TRUE(structure.passed());
    EXPECT_FALSE(structure.rulesChecked);
}

// The rules of the program's own tables are the ones this layer gives their fields, however the
// tables were made and changed since; a field whose rules another program changed, a field of its
// own and a rule of a table's own are found and named.
TEST(Database, FieldRulesAnotherProgramChangedAreFound) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    d.addColumn(QStringLiteral("Sample"), FieldSpec::text(QStringLiteral("Added"), 7));
    d.dropColumn(QStringLiteral("Sample"), QStringLiteral("Small"));
    test::SelectInto(d, QStringLiteral("Copied"), QStringLiteral("SELECT CCNum, CCName, 1.5 AS Ratio FROM Sample"),
                     {}, QStringLiteral("Sample"));
    TableSchema required;
    required.name = QStringLiteral("Required");
    required.fields = {FieldSpec::text(QStringLiteral("Code"), 3)};
    required.fields[0].required = true;
    d.createTable(required);
    EXPECT_EQ(d.changedFieldRules(), QStringList());

    d.exec("PRAGMA writable_schema = ON");
    d.exec("UPDATE sqlite_master SET sql = replace(sql, 'length(\"CCName\") <= 10', 'length(\"CCName\") <= 1000') "
           "WHERE name = 'Sample'");
    d.exec("UPDATE sqlite_master SET sql = replace(sql, 'NOT NULL', 'NOT NULL CHECK (1)') WHERE name = 'Required'");
    d.exec("PRAGMA writable_schema = OFF");
    d.exec("ALTER TABLE Copied ADD COLUMN Loose TEXT");
    d.exec("CREATE TABLE Other (a INTEGER)");
    d.exec("CREATE TABLE Checked (\"a\" DOUBLE CONSTRAINT \"Checked.a:number\" CHECK (\"a\" IS NULL OR "
           "(typeof(\"a\") IN ('integer', 'real'))), CHECK (a > 0))");
    EXPECT_EQ(d.changedFieldRules(), QStringList({"table Checked", "table Copied, field Loose", "table Other",
                                                  "table Required, field Code", "table Sample, field CCName"}));
}

// A copy of the report (Save As, the compaction) is the report as the program makes it: a trigger
// or view another program added to the file while it was open is left out of the copy, which
// opens as a report, and the file keeps them; a field rule another program changed refuses the
// copy.
TEST(Database, ACopyLeavesOutWhatAnotherProgramAddedAndRefusesChangedRules) {
    test::TempReport r;
    r.db().createTable(sampleTable());
    r.db().exec("INSERT INTO Sample (CCNum, CCName) VALUES (4.01, 'A and G')");
    {
        auto other = Database::openReport(r.path());
        other->exec("CREATE TRIGGER planted AFTER UPDATE ON Sample BEGIN DELETE FROM Sample; END");
        other->exec("CREATE VIEW peek AS SELECT CCName FROM Sample");
    }
    EXPECT_THROW(r.db().exec("UPDATE Sample SET CCName = 'x'"), ForeignSchema);
    QTemporaryDir dir;
    for (const bool compacted : {true, false}) {
        SCOPED_TRACE(compacted ? "compacted" : "page for page");
        const QString copy = dir.filePath(compacted ? "compacted.CRF" : "pages.CRF");
        if (compacted) {
            r.db().vacuumInto(copy);
        } else {
            QFile(copy).open(QIODevice::WriteOnly);
            r.db().copyInto(copy);
        }
        auto opened = Database::openReport(copy);
        EXPECT_EQ(opened->scalar("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view') AND name IN "
                                 "('planted', 'peek')")
                      .toInt(),
                  0);
        opened->exec("UPDATE Sample SET CCName = 'Admin'");
        EXPECT_EQ(opened->scalar("SELECT CCName FROM Sample").toString(), "Admin");
    }
    EXPECT_EQ(SchemaLooks::foreignObjects(r.db()), QStringList({"trigger \"planted\" on table Sample", "view \"peek\""}));

    {
        // Another program, which is no report file's layer.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(r.path().toUtf8().constData(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other,
                               "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, "
                               "'length(\"CCName\") <= 10', 'length(\"CCName\") <= 1000') WHERE name = 'Sample'; "
                               "PRAGMA writable_schema = OFF;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
    }
    EXPECT_THROW(r.db().vacuumInto(dir.filePath("changed.CRF")), ForeignSchema);
}

namespace {

// What the file alone holds, as a copy of it without anything beside it reads: the rows of Sample.
int rowsInFileAlone(const QString& path, const QString& scratchFolder) {
    const QString alone = scratchFolder + QStringLiteral("/alone.db");
    QFile::remove(alone);
    EXPECT_TRUE(QFile::copy(path, alone));
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(alone).constData(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    int rows = -1;
    if (sqlite3_prepare_v2(h, "SELECT count(*) FROM Sample", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(h);
    return rows;
}

void rawExec(sqlite3* h, const char* sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
}

bool besideFile(const QString& path, const char* suffix) { return QFile::exists(path + QLatin1String(suffix)); }

}  // namespace

// The engine runs a connection in WAL journal mode on its own, whenever a "-wal" stands beside the
// file or another program marked the file WAL; a commit then stands only in the "-wal". Every write
// of the program puts the connection back into the rollback journal first, and a commit that still
// lands in a "-wal" is written into the file at once: the file copied alone holds every commit.
TEST(Database, EveryCommitLandsInTheFileItself) {
    // The connection waits only a moment for another program's read below: a wait takes effect
    // for the connections opened after it is set.
    const test::BusyTimeout shortWait(50);
    test::TempReport r;
    QTemporaryDir scratch;
    auto& d = r.db();
    d.createTable(sampleTable());

    // Another program switched the file to WAL journal mode, wrote a row and was killed, leaving its
    // "-wal": before a write outside a transaction and before a transaction.
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
        const int before = d.scalar("SELECT count(*) FROM Sample").toInt();
        {
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(r.path()).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            rawExec(other, "PRAGMA journal_mode = WAL");
            rawExec(other, QStringLiteral("INSERT INTO Sample (CCNum, CCName) VALUES (%1, 'o')")
                               .arg(100 + before)
                               .toUtf8()
                               .constData());
            sqlite3_close(other);
            ASSERT_TRUE(besideFile(r.path(), "-wal"));
        }
        if (inTransaction) {
            Transaction tx(d);
            d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (?, 'x')", {before + 1});
            tx.commit();
        } else {
            d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (?, 'x')", {before + 1});
        }
        EXPECT_EQ(d.scalar("PRAGMA journal_mode").toString(), "delete");
        EXPECT_FALSE(besideFile(r.path(), "-wal"));
        EXPECT_FALSE(besideFile(r.path(), "-shm"));
        EXPECT_EQ(rowsInFileAlone(r.path(), scratch.path()), before + 2);
    }

    // A commit that lands in WAL journal mode all the same (the engine switched the connection
    // under the program's own checks) is written into the file as it is made.
    rawExec(d.handle(), "PRAGMA journal_mode = WAL");
    rawExec(d.handle(), "INSERT INTO Sample (CCNum, CCName) VALUES (10, 'x')");
    EXPECT_FALSE(d.ownWritesInWal());
    EXPECT_EQ(rowsInFileAlone(r.path(), scratch.path()), 5);

    // Another program reading an earlier state keeps such a commit out of the file for as long as
    // it reads; the connection says so, and writes it into the file once that program lets go.
    {
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(r.path()).constData(), &reader, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        rawExec(reader, "BEGIN");
        rawExec(reader, "SELECT count(*) FROM Sample");
        rawExec(d.handle(), "INSERT INTO Sample (CCNum, CCName) VALUES (11, 'x')");
        EXPECT_TRUE(d.ownWritesInWal());
        EXPECT_EQ(rowsInFileAlone(r.path(), scratch.path()), 5);
        EXPECT_THROW(d.writeWalIntoFile(), WalKeptByAnotherProgram);
        // Nor does any further write go into the "-wal".
        EXPECT_THROW(d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (12, 'x')"), WalKeptByAnotherProgram);
        rawExec(reader, "COMMIT");
        sqlite3_close(reader);
    }
    db::Database::allowHeldFileWaitAgain();
    EXPECT_TRUE(d.writeWalIntoFile());
    EXPECT_FALSE(d.ownWritesInWal());
    EXPECT_EQ(d.scalar("PRAGMA journal_mode").toString(), "delete");
    EXPECT_EQ(rowsInFileAlone(r.path(), scratch.path()), 6);
    EXPECT_FALSE(besideFile(r.path(), "-wal"));
    EXPECT_FALSE(besideFile(r.path(), "-shm"));
}

// Something that is not a file under the name of the file's journal makes every read and write
// fail: the failure names it, not "disk I/O error".
TEST(Database, AFolderUnderTheJournalsNameIsNamed) {
    test::TempReport r;
    auto& d = r.db();
    d.createTable(sampleTable());
    ASSERT_TRUE(QDir().mkdir(r.path() + "-journal"));
    try {
        d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (1, 'x')");
        ADD_FAILURE() << "the write went through";
    } catch (const SidecarNotAFile& e) {
        EXPECT_EQ(e.message(), r.path() + "-journal stands beside " + r.path() + " and is a folder, not a file; the "
                               "database engine takes it for part of " + r.path() + ", which can be neither read nor "
                               "written while it stands there.  Move it away, then try again.");
    }
    ASSERT_TRUE(QDir().rmdir(r.path() + "-journal"));
    d.exec("INSERT INTO Sample (CCNum, CCName) VALUES (1, 'x')");
    EXPECT_EQ(d.scalar("SELECT count(*) FROM Sample").toInt(), 1);
}

// A writer in another process holds the file through the operating system's locks: a read of the
// program meets it as held, and goes on once that program lets go.
TEST(Database, AWriterInAnotherProcessIsMetAsHeld) {
    // A connection takes its wait when it is opened.
    const test::BusyTimeout shortWait(50);
    test::TempReport r;
    r.db().createTable(sampleTable());
    r.db().exec("INSERT INTO Sample (CCNum, CCName) VALUES (1, 'x')");
    test::OtherProgram other(r.path());
    other.ok("BEGIN EXCLUSIVE");
    try {
        r.db().scalar("SELECT count(*) FROM Sample");
        ADD_FAILURE() << "the file was read while another program held it";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.heldByAnotherProgram()) << e.message().toStdString();
    }
    other.ok("ROLLBACK");
    Database::allowHeldFileWaitAgain();
    EXPECT_EQ(r.db().scalar("SELECT count(*) FROM Sample").toInt(), 1);
}

// A command waits once for a file another program holds, and the wait it spent is its own: the
// next command waits again, and so does a connection that meets a held file outside any command.
TEST(Database, AWaitSpentIsTheCommandsOwn) {
    const test::BusyTimeout shortWait(60);
    test::TempReport r;
    r.db().createTable(sampleTable());
    test::OtherProgram other(r.path());
    other.ok("BEGIN EXCLUSIVE");
    int waits = 0;
    const Database::HeldFileWait before = Database::setHeldFileWait({[&](const QString&, int) { ++waits; }, {}});
    // A read of the file, which meets it held: true when it waited for it.
    auto waitedFor = [&] {
        const int was = waits;
        try {
            Database::openReport(r.path(), Database::Mode::ReadOnly);
            ADD_FAILURE() << "the file was read while another program held it";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.heldByAnotherProgram()) << e.message().toStdString();
        }
        return waits > was;
    };
    {
        const Database::HeldFileWaitOnce command;
        EXPECT_TRUE(waitedFor());
        EXPECT_FALSE(waitedFor());
        {
            // A part of the command shares its wait.
            const Database::HeldFileWaitOnce part;
            EXPECT_FALSE(waitedFor());
        }
        // Once the preparer has been told, the command may wait again.
        Database::allowHeldFileWaitAgain();
        EXPECT_TRUE(waitedFor());
    }
    {
        const Database::HeldFileWaitOnce next;
        EXPECT_TRUE(waitedFor());
    }
    EXPECT_TRUE(waitedFor());
    EXPECT_TRUE(waitedFor());
    Database::setHeldFileWait(before);
    other.ok("ROLLBACK");
}
