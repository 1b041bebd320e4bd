#include "core/catalogue.h"
#include "core/db/table_records.h"
#include "core/identity.h"
#include "core/print/print_engine.h"
#include "support/database_for_tests.h"
#include "support/golden.h"
#include "support/print_b_for_tests.h"
#include "worksheets/b/b_report.h"
#include "worksheets/b/print_b.h"

#include <gtest/gtest.h>

#include <optional>

using namespace brevane;
using test::columnText;
using test::lineStarting;
using db::Value;

static_assert(BREVANE_VERSION_MAJOR < 10 && BREVANE_VERSION_MINOR < 10,
              "the golden page headers assume a one-digit major and minor version");

namespace {

const Value null;

using PrintReport = test::Printing<test::StepDownReport>;

int containing(const QStringList& lines, const QString& text) {
    int n = 0;
    for (const auto& l : lines) n += l.contains(text) ? 1 : 0;
    return n;
}

int count(const QStringList& lines, const QString& start) {
    int n = 0;
    for (const auto& l : lines) n += l.startsWith(start) ? 1 : 0;
    return n;
}

}  // namespace

TEST(PrintB, DefaultListInPassesOfNineColumns) {
    PrintReport r;
    PRINT_Bx("B", 0);
    const QStringList lines = r.lines("B");
    test::expectGolden(__FILE__, "B_default", lines);

    // 17 amount columns: passes of 9 and 8; 63 lines: two pages of lines, each printed once per pass.
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    ASSERT_EQ(r.printer->jobs[0].pages.size(), 4u);
    EXPECT_EQ(r.printer->jobs[0].pages[0].orientation, kLandscape);
    EXPECT_EQ(count(lines, "  1    Cap Rel Costs-Bldg & Fixt"), 2);
    EXPECT_EQ(count(lines, " 66    TOTAL"), 2);
    EXPECT_EQ(containing(lines, "Worksheet B "), 4);
    // The first pass: net expenses (0), columns 1 to 3, the subtotal (3A), columns 4 to 7.
    EXPECT_EQ(lines[18].simplified(), "0 1 2 3 3A 4 5 6 7");
    // The heading of the net expenses stands on the lowest three of the five lines.
    EXPECT_EQ(columnText(lines[15], 49, 12), "Net Expenses");
    EXPECT_EQ(columnText(lines[13], 49, 13).trimmed(), "");
    EXPECT_EQ(columnText(lines[17], 49, 11), " Allocation");
    EXPECT_EQ(columnText(lines[17], 101, 10), "  SubTotal");
    // Column numbers centred under their columns: 0 at 56, 3A at 108.
    EXPECT_EQ(columnText(lines[18], 56, 1), "0");
    EXPECT_EQ(columnText(lines[18], 108, 2), "3A");
    // Line 66 is framed by a rule of hyphens above and one of equals signs below.
    const auto total = lines.indexOf(lineStarting(lines, " 66    TOTAL"));
    EXPECT_EQ(lines[total - 2], "");
    EXPECT_EQ(columnText(lines[total - 1], 49, 11), QString(11, '-'));
    EXPECT_EQ(columnText(lines[total + 1], 49, 11), QString(11, '='));
    // The second pass ends with the total, numbered 18.
    bool total18 = false;
    for (const auto& l : lines) total18 = total18 || l.simplified() == "8 9 10 11 12 13 14 18";
    EXPECT_TRUE(total18);
}

TEST(PrintB1, DefaultListWithTheReconciliationColumn) {
    PrintReport r;
    PRINT_Bx("B1", 0);
    const QStringList lines = r.lines("B1");
    test::expectGolden(__FILE__, "B1_default", lines);
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(lineStarting(lines, "COST ALLOCATION"), "COST ALLOCATION - STATISTICAL BASIS");
    // Recon_400 is headed by its name and numbered like its cost center.
    EXPECT_EQ(lines[18].simplified(), "1 2 3 4 4 5 6 7 8");
    EXPECT_EQ(columnText(lines[17], 88, 11), "  Recon_400");
    EXPECT_EQ(count(lines, " 67    Unit Cost Multiplier"), 2);
}

TEST(PrintB, CalculatedReport) {
    PrintReport r;
    r.net(4, 1000);
    r.net(5, 200);
    r.net(16, 3000);
    r.net(17, 500);
    r.stat("CC_500", 16, 1);
    r.override(17, 4, -1);
    r.run();
    PRINT_Bx("B", 0);
    PRINT_Bx("B1", 0);
    const QStringList b = r.lines("B"), b1 = r.lines("B1");
    test::expectGolden(__FILE__, "B_calculated", b);
    test::expectGolden(__FILE__, "B1_calculated", b1);
    // Amounts with thousands separators: net expenses 3,000 on line 16 and 4,700 in all.
    EXPECT_EQ(columnText(lineStarting(b, " 16    Physical Therapy"), 49, 11), "      3,000");
    EXPECT_EQ(columnText(lineStarting(b, " 66    TOTAL"), 49, 11), "      4,700");
    // A&G's multiplier 1000 / 3200 to six decimals, the excluded line's mark and its reconciliation.
    EXPECT_EQ(columnText(lineStarting(b1, " 67    Unit Cost Multiplier"), 49 + 13 * 4, 11), "   0.312500");
    EXPECT_EQ(columnText(lineStarting(b1, " 17    Speech Pathology"), 49 + 13 * 4, 11), "         -1");
    EXPECT_EQ(columnText(lineStarting(b1, " 17    Speech Pathology"), 49 + 13 * 3, 11), "       -500");
    // An empty cell prints blank: column 5 above its own line.
    EXPECT_EQ(columnText(lineStarting(b1, "  4    Administrative"), 49 + 13 * 5, 11), QString(11, ' '));
}

// A line's name is written in the file's code page on every pass (an accented letter as its
// byte); in a file that refuses characters the code page cannot hold, such a
// character in a name stops the print at the line that holds it, named with the whole line.
TEST(PrintB, ANameInTheFilesCodePageAndOneItCannotHold) {
    PrintReport r;
    r.db().exec("UPDATE B SET CCName = ? WHERE LineNum = 16", {QString::fromUtf8("Physical Therapy \u00e9")});
    PRINT_Bx("B", 0);
    const QStringList lines = r.lines("B");
    const QString named = QString::fromUtf8(" 16    Physical Therapy \u00e9");
    EXPECT_EQ(count(lines, named), 2);
    const qsizetype firstPlace = lines.indexOf(lineStarting(lines, named));

    r.db().exec("UPDATE B SET CCName = ? WHERE LineNum = 16", {QString::fromUtf8("Physical \u4e2d")});
    const int f = OpenPrintFile(PrintFilePath("Refusing"));
    RefuseCharactersOutsideCodePage(f);
    try {
        PRINT_Bx("B", f);
        ADD_FAILURE() << "printed";
    } catch (const PrintCharacterError& e) {
        EXPECT_EQ(e.character(), U'\u4e2d');
        EXPECT_EQ(e.worksheet(), "B");
        EXPECT_EQ(e.line(), firstPlace + 1);
        // The label, then nine amounts of 11 characters, the last at column 49 + 13 x 8.
        EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(" 16    Physical \u4e2d  "))) << e.text().toStdString();
        EXPECT_EQ(e.text().size(), 49 + 13 * 8 + 11 - 1);
    }
    DiscardPrintFile(f);
}

// The rows print in line order, whatever order they were written in: rows written again after
// the others (as a cost center added later is) print in their lines' places, as before.
TEST(PrintB, RowsWrittenOutOfLineOrderPrintInLineOrder) {
    PrintReport r;
    auto& d = r.db();
    for (const char* table : {"B", "B1"}) {
        const QString t = table;
        d.exec("CREATE TEMP TABLE Moved AS SELECT * FROM " + t + " WHERE LineNum IN (3, 16)");
        d.exec("DELETE FROM " + t + " WHERE LineNum IN (3, 16)");
        d.exec("INSERT INTO " + t + " SELECT * FROM temp.Moved");
        d.exec("DROP TABLE temp.Moved");
        EXPECT_EQ(d.scalar("SELECT LineNum FROM " + t + " ORDER BY rowid DESC LIMIT 1").toDouble(), 16);
    }
    PRINT_Bx("B", 0);
    PRINT_Bx("B1", 0);
    test::expectGolden(__FILE__, "B_default", r.lines("B"));
    test::expectGolden(__FILE__, "B1_default", r.lines("B1"));
}

// A cell that holds no number prints as before: Null and a text blank, a value whose text reads
// as a number (digits stored as bytes) as that number, an amount wider than its field as "*"; so
// does a row most of whose cells stand beyond its page in the file (a long text among them). Read within a change of the report's own
// not yet committed, which the engine reads, the print is the same.
TEST(PrintB1, CellsThatAreNoNumberAndARowBeyondItsPage) {
    PrintReport r;
    auto& d = r.db();
    d.exec("PRAGMA ignore_check_constraints = ON");
    d.exec("UPDATE B1 SET CC_100 = 'abc', CC_200 = x'31323334', CC_300 = NULL, CC_500 = 123456789012, "
           "CC_600 = 1234567, CC_800 = ? || 'tail of text', CC_900 = 42 WHERE LineNum = 16",
           {QString(70000, 'x')});
    d.exec("PRAGMA ignore_check_constraints = OFF");
    const std::vector<std::int64_t> line16{d.scalar("SELECT rowid FROM B1 WHERE LineNum = 16").toInt()};
    const auto none = [](size_t, const db::NumberCells&) {};
    ASSERT_EQ(db::NumberCellsReader(d, "B1", 5).read(line16, none), db::CellsReadFrom::Pages);

    PRINT_Bx("B1", 0);
    const QStringList lines = r.lines("B1");
    const QString label = " 16    Physical Therapy";
    ASSERT_EQ(count(lines, label), 2);
    const QString first = lineStarting(lines, label);
    const QString blank(11, ' ');
    const QString expected[] = {blank,         "      1,234", blank,         "          0", "          0",
                                "***********", "  1,234,567", "          0", blank};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(columnText(first, 49 + 13 * k, 11), expected[k]) << "column " << k;
    QString second;
    for (const QString& l : lines)
        if (l.startsWith(label) && l != first) second = l;
    EXPECT_EQ(columnText(second, 49, 11), "         42");

    db::Transaction unfinished(d);
    d.exec("UPDATE B1 SET CCName = CCName WHERE LineNum = 16");
    ASSERT_EQ(db::NumberCellsReader(d, "B1", 5).read(line16, none), db::CellsReadFrom::Engine);
    PRINT_Bx("B1", 0);
    EXPECT_EQ(r.lines("B1"), lines);
}

namespace {

// An amount as the print shows it in its field of 11: thousands apart by commas, a minus
// before a negative one.
QString printedAmount(long long v) {
    QString digits = QString::number(v < 0 ? -v : v);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return (v < 0 ? QStringLiteral("-") : QString()) + digits;
}

}  // namespace

// Every cell of B and of B-1 holds an amount of its own (a few none), far more different amounts
// than the print keeps the texts of at once: each prints in its row and column as its cell holds
// it, on every pass of nine columns, however many texts came and went before it on its line.
TEST(PrintB, EveryAmountOfManyDifferentAsItsCellHoldsIt) {
    PrintReport r;
    auto& d = r.db();
    constexpr int kRows = 1200;
    for (const char* item : {"B", "B1"}) {
        SCOPED_TRACE(item);
        const QString table = item;
        const QStringList fields = d.fieldNames(table);
        const int columns = static_cast<int>(fields.size()) - 5;
        ASSERT_GT(kRows * columns, 3 * 4096);
        // Row i, amount column k: a value no other cell holds, negative on every third row;
        // every seventh cell none.
        const auto stored = [](int i, int k) -> std::optional<long long> {
            if ((i * 31 + k) % 7 == 0) return std::nullopt;
            const long long v = 1000LL * (i + 1) * 37 + k + 1;
            return i % 3 == 0 ? -v : v;
        };
        d.exec("DELETE FROM " + table);
        QStringList names;
        for (int k = 0; k < columns; ++k) names << db::quoteIdent(fields[5 + k]);
        const QString insert = QStringLiteral("INSERT INTO %1 (LineNum, CCName, %2) VALUES (?, ?%3)")
                                   .arg(table, names.join(", "), QString(", ?").repeated(columns));
        int i = 0;
        test::ExecEach(d, insert, [&](db::Params& p) {
            if (i == kRows) return false;
            p = {1 + (i + 1) / 100.0, QStringLiteral("Row %1").arg(i + 1, 4, 10, QLatin1Char('0'))};
            for (int k = 0; k < columns; ++k) {
                const auto v = stored(i, k);
                p.push_back(v ? Value(static_cast<double>(*v)) : null);
            }
            ++i;
            return true;
        });

        PRINT_Bx(item, 0);
        // A row's line, the first time in the first pass of nine columns, the next in the second, ...
        std::vector<int> passesSeen(kRows, 0);
        int compared = 0;
        for (const QString& line : r.lines(table)) {
            if (!line.mid(7, 4).startsWith("Row ")) continue;
            const int row = line.mid(11, 4).toInt() - 1;
            ASSERT_TRUE(row >= 0 && row < kRows) << line.toStdString();
            const int pass = passesSeen[static_cast<size_t>(row)]++;
            for (int k = pass * 9; k < std::min(pass * 9 + 9, columns); ++k) {
                const auto v = stored(row, k);
                const QString want = v ? printedAmount(*v).rightJustified(11) : QString(11, ' ');
                ASSERT_EQ(columnText(line, 49 + 13 * (k - pass * 9), 11), want)
                    << "row " << row + 1 << ", column " << fields[5 + k].toStdString();
                ++compared;
            }
        }
        EXPECT_EQ(compared, kRows * columns);
    }
}

TEST(PrintB, AppendsToAnOpenFileWithoutPrintingIt) {
    PrintReport r;
    const QStringList lines = test::printedIntoOpenFile(*r.printer, [](int f) { PRINT_Bx("B1", f); });
    EXPECT_EQ(lines.value(0), "before");
    EXPECT_EQ(count(lines, "COST ALLOCATION - STATISTICAL BASIS"), 4);  // two passes of two pages
    EXPECT_FALSE(QFileInfo::exists(QDir(r.n.r.folder()).filePath("B1.prt")));
}

TEST(PrintB, AnEmptyTableWritesNothing) {
    PrintReport r;
    r.db().exec("DELETE FROM B");
    PRINT_Bx("B", 0);
    EXPECT_TRUE(r.lines("B").isEmpty());
    EXPECT_TRUE(r.printer->jobs.empty());
}

TEST(PrintB, RegisteredForTheReportPrints) {
    for (const char* item : {"B", "B1"}) {
        const WorksheetEntry* e = WorksheetCatalogue::instance().find(item);
        ASSERT_TRUE(e && e->print) << item;
    }
    PrintReport r;
    WorksheetCatalogue::instance().find("B1")->print(0);
    EXPECT_EQ(lineStarting(r.lines("B1"), "COST ALLOCATION"), "COST ALLOCATION - STATISTICAL BASIS");
}

TEST(ColumnHeadings, LabelsPushedDownAndCentred) {
    test::NewReport n;
    auto& d = n.db();
    const HeadingCostCenters list(d.query("SELECT * FROM CostCenters WHERE CCNum < 75 ORDER BY CCNum"));
    struct Case {
        const char* field;
        std::array<const char*, 5> lines;  // "" for a line of blanks
    };
    const Case cases[] = {
        {"CC_100", {"   Cap Rel", "   Bldgs &", "  Fixtures", "   (Square", "    Feet)"}},
        {"CC_500", {"    Main-", "  tenance &", "   Repairs", "   (Square", "    Feet)"}},
        {"CC_600", {"", "  Operation", "  of Plant", "   (Square", "    Feet)"}},
        {"CC_800", {"", "   House-", "   keeping", "  (Hours of", "  Service)"}},
        {"CC_900", {"", "", "  Cafeteria", "   (Meals", "   Served)"}},
        {"CC_1300", {"", "", "", "", ""}},
        {"CC_1350", {"", "", "", "", "<Bad CC Num>"}},
        {"NetExpenses", {"", "", "Net Expenses", "  For Cost", " Allocation"}},
        {"SubTotal_1", {"", "", "", "", "  SubTotal"}},
        {"Total", {"", "", "", "", "    Total"}},
        {"Recon_400", {"", "", "", "", "  Recon_400"}},
    };
    for (const auto& c : cases)
        for (int line = 1; line <= 5; ++line) {
            QString want = QString::fromLatin1(c.lines[line - 1]);
            if (want.isEmpty()) want = QString(6, ' ');
            EXPECT_EQ(ColumnHeadingLine(list, c.field, line), want) << c.field << " line " << line;
        }

    // A statistic without parentheses gets them, a single label closed on itself; a label
    // longer than the column is cut.
    d.exec("UPDATE CostCenters SET StatLabel1 = 'Square', StatLabel2 = 'Feet' WHERE LineNum = 5");
    d.exec("UPDATE CostCenters SET StatLabel1 = 'Meals', StatLabel2 = NULL WHERE LineNum = 6");
    d.exec("UPDATE CostCenters SET ColLabel1 = 'Administrative' WHERE LineNum = 8");
    const HeadingCostCenters changed(d.query("SELECT * FROM CostCenters WHERE CCNum < 75 ORDER BY CCNum"));
    EXPECT_EQ(ColumnHeadingLine(changed, "CC_500", 4), "   (Square");
    EXPECT_EQ(ColumnHeadingLine(changed, "CC_500", 5), "    Feet)");
    EXPECT_EQ(ColumnHeadingLine(changed, "CC_600", 4), "  of Plant");
    EXPECT_EQ(ColumnHeadingLine(changed, "CC_600", 5), "   (Meals)");
    EXPECT_EQ(ColumnHeadingLine(changed, "CC_800", 2), "Administrativ");
}
