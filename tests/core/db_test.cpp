#include "core/db/currency.h"
#include "core/db/database.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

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
    const Currency c = Currency::fromDouble(4.01) + Currency::fromDouble(10000.01) - Currency::fromDouble(10000.00);
    EXPECT_EQ(c, Currency::fromUnits(40200));
    EXPECT_EQ(c.toDouble(), 4.02);
    EXPECT_EQ(c.toString(), QStringLiteral("4.02"));
    EXPECT_EQ(Currency::fromDouble(-1.00005).toString(), QStringLiteral("-1.0001"));
    Currency p;
    ASSERT_TRUE(Currency::parse(QStringLiteral("-12.345"), p));
    EXPECT_EQ(p.rounded(2).toString(), QStringLiteral("-12.35"));
    EXPECT_FALSE(Currency::parse(QStringLiteral("12,5"), p));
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
    d.selectInto("Copy", "SELECT * FROM Sample", {}, "Sample");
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
        auto tmp = Database::createReport(dir.filePath("seed.db"));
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
    Database::createReport(ours);
    auto db = Database::openReport(ours);
    EXPECT_EQ(db->scalar("PRAGMA application_id").toInt(), Database::kApplicationId);
    EXPECT_EQ(db->scalar("PRAGMA user_version").toInt(), Database::kUserVersion);
    // A second database opened read-only cannot be written.
    auto ro = Database::openReport(ours, Database::Mode::ReadOnly);
    EXPECT_THROW(ro->exec("CREATE TABLE t (x)"), DbError);
}
