/*
 * Prints the S worksheets to files and compares them line by line with pages built here by hand. A
 * PrintReport makes the tables and puts a recording printer in place of a real one; a test changes
 * rows, runs the calculation where totals matter, calls a PRINT routine and reads the file back.
 * Called with 0, a routine writes its own file and sends one print job; called with an open file
 * number, it appends and leaves closing and printing to the caller. Both paths are tested, along
 * with page breaks, empty tables and values too wide for their fields.
 */
#include "core/identity.h"
#include "core/print/cp1252.h"
#include "core/print/print_engine.h"
#include "support/recorders.h"
#include "support/worksheet_tables.h"
#include "worksheets/s/worksheet_s1.h"
#include "worksheets/s/worksheet_s_part1.h"
#include "worksheets/s/worksheet_s_part3.h"
#include "worksheets/s/worksheet_s_part4.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace brevane;
using db::Value;

static_assert(BREVANE_VERSION_MAJOR < 10 && BREVANE_VERSION_MINOR < 10,
              "the golden headers below assume a one-digit major and minor version");

namespace {

// ---------------------------------------------------------------- building expected lines
// Written here on their own, not with the engine's helpers, so that a golden line says
// column by column what the page shows.

QString blanks(int n) { return QString(n, ' '); }
// Cuts at the end when the text is too long, so the result has exactly the given width.
QString pad(const QString& t, int width) { return (t + blanks(width)).left(width); }
// Cuts at the front instead: right("12345678", 6) keeps "345678".
QString right(const QString& t, int width) { return (blanks(width) + t).right(width); }

// Blanks up to each column (counting from 1), then the text.
QString cols(std::initializer_list<std::pair<int, QString>> items) {
    QString line;
    for (const auto& [column, text] : items) {
        line += blanks(column - 1 - static_cast<int>(line.size()));
        line += text;
    }
    return line;
}

// A text centred on a column: it starts half its length (rounded down) before the column.
QString centred(const QString& t, int column) { return blanks(column - static_cast<int>(t.size()) / 2 - 1) + t; }

const QString kVersion = QString("%1.%2").arg(BREVANE_VERSION_MAJOR).arg(BREVANE_VERSION_MINOR);
// The expected headers contain this text whole, so the time of printing must stand still during a
// test. The PrntDate check of S Part IV expects the same moment.
const QString kPrinted = "Monday, December 14, 2026 at 9:30:00 AM";

// The standard portrait page header of the test report, without custom lines.
QStringList portraitHeader(const QString& control, const QString& worksheet, bool continued) {
    return {control,
            centred("Fennrow Systems Brevane 2088 System [Version: " + kVersion + "]", 69),
            centred(QString("In lieu of Form CMS 2088-92") + (continued ? ", continued" : ""), 69),
            "",
            centred("MERCY OUTPATIENT", 69),
            centred("Provider number: 12-3456", 69),
            centred("Period from  1/1/2026  to  12/31/2026", 69),
            "",
            centred("Worksheet " + worksheet + blanks(8) + kPrinted, 69),
            ""};
}

// ---------------------------------------------------------------- the test report

struct PrintReport {
    test::NewReport n;
    std::shared_ptr<test::RecordingPrinter> printer = std::make_shared<test::RecordingPrinter>();
    // Must stay below printer, since members are built in the order of declaration and this one is
    // given the printer. It is also destroyed first, while the printer and the report still exist.
    test::PrinterScope printerScope{printer};
    PrintReport() {
        MAKE_HeaderLines();
        MAKE_Sp1();
        MAKE_Sp3();
        MAKE_Sp4();
        MAKE_S1();
        // The page headers start with this firm name, so it must be set before a test prints.
        ws().PrintTitleFirm = "Fennrow Systems";
        // Gives each test the same starting point. The golden prints then expect the orientation
        // code on their first page.
        ws().LastOrientation = 0;
    }
    db::Database& db() { return n.db(); }
    QString folder() const { return n.r.folder(); }
    QStringList file(const QString& name) {
        QFile f(folder() + "/" + name);
        // A file that cannot be opened fails the test here without stopping it; the lines then
        // come back empty and the comparison shows what is absent.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return ReadPrintFileLines(f.readAll());
    }
};

// Differences show line by line.
void expectLines(const QStringList& got, const QStringList& want) {
    // Runs to the end of the longer list, so surplus and absent lines both show up as "<no line>".
    // One line too many shifts all that follow, so the first difference reported is the one to
    // look at.
    for (int i = 0; i < std::max(got.size(), want.size()); ++i)
        EXPECT_EQ(i < got.size() ? got[i] : QString("<no line>"), i < want.size() ? want[i] : QString("<no line>"))
            << "line " << i + 1;
}

// The pages of a print file: each starts with its page-control line.
std::vector<QStringList> pagesOf(const QStringList& lines) {
    std::vector<QStringList> pages;
    for (const QString& l : lines) {
        // The check for an empty list lets text before the first form feed start a page too, and
        // makes sure that back() has a page to add to.
        if (l.startsWith(QChar(12)) || pages.empty()) pages.emplace_back();
        pages.back() << l;
    }
    return pages;
}

const QString kSTitle1 = "Outpatient Rehabilitation Provider Cost Report Identification Data,";
const QString kSTitle2 = "Certification and Settlement Summary";

// The certification page of the S print, as it stands with the texts of the ECR build.
QStringList partII(const QString& ecrTime, const QString& ecrText, const QString& piTime, const QString& piText) {
    const QString rule30(30, '-');
    const QString line50(50, '_');
    return {centred(kSTitle1, 69),
            centred(kSTitle2, 69),
            "",
            cols({{30, "[x] Electronically filed cost report;"}, {70, "Date:____________"}}),
            "",
            cols({{30, "[ ] Manually submitted cost report"}, {70, "Time:____________"}}),
            "",
            cols({{30, "Date and time of ECR file creation: " + ecrTime}}),
            "",
            "",
            cols({{8, "PART II - CERTIFICATION"}}),
            "",
            cols({{13, "MISREPRESENTATION OR FALSIFICATION OF ANY INFORMATION CONTAINED IN THIS COST REPORT MAY BE "
                       "PUNISHABLE BY CRIMINAL, CIVIL"}}),
            cols({{13, "AND ADMINISTRATIVE ACTION, FINE AND/OR IMPRISONMENT UNDER FEDERAL LAW.  FURTHERMORE, IF "
                       "SERVICES IDENTIFIED IN THIS REPORT"}}),
            cols({{13, "WERE PROVIDED OR PROCURED THROUGH THE PAYMENT DIRECTLY OR INDIRECTLY OF A KICKBACK OR WERE "
                       "OTHERWISE ILLEGAL, CRIMINAL,"}}),
            cols({{13, "CIVIL AND ADMINISTRATIVE ACTION, FINES AND/OR IMPRISONMENT MAY RESULT."}}),
            "",
            centred("CERTIFICATION BY OFFICER OR DIRECTOR OF THE AGENCY", 69),
            "",
            cols({{13, "I HEREBY CERTIFY that I have read the above statement and that I have examined the "
                       "accompanying Outpatient Rehabilitation"}}),
            cols({{13, "Provider Cost Report and the Balance Sheet and Statement of Revenue and Expenses prepared "
                       "by:"}}),
            "",
            cols({{35, "MERCY OUTPATIENT     12-3456"}}),
            "",
            cols({{13, "for the cost report period beginning 01/01/2026  and ending 12/31/2026, and that to the best "
                       "of my knowledge and belief,"}}),
            cols({{13, "it is a true, correct and complete report prepared from the books and records of the "
                       "provider in accordance with"}}),
            cols({{13, "applicable instructions, except as noted.  I further certify that I am familiar with the laws "
                       "and regulations regarding"}}),
            cols({{13, "the provision of health care services, and that the services identified in this cost report "
                       "were provided in compliance"}}),
            cols({{13, "with such laws and regulations."}}),
            "",
            "",
            "",
            cols({{1, rule30}, {43, "(Signed) " + line50}}),
            cols({{1, "ECR Encryption Information:"}, {52, "Officer or Director"}}),
            ecrTime,
            cols({{1, rule30}, {52, line50}}),
            cols({{1, ecrText.mid(0, 30)}, {52, "Title"}}),
            ecrText.mid(30, 30),
            cols({{1, ecrText.mid(60)}, {52, line50}}),
            cols({{52, "Date"}}),
            rule30,
            "PI Encryption Information:",
            piTime,
            rule30,
            piText.mid(0, 30),
            piText.mid(30, 30),
            piText.mid(60)};
}

void fillSp1(db::Database& d) {
    d.exec("UPDATE Sp1 SET Col_1 = '12 Harbor Road', Col_2 = 'PO Box 9' WHERE LineNum = 1.01");
    d.exec("UPDATE Sp1 SET Col_1 = 'Portland', Col_2 = 'ME', Col_3 = '04101' WHERE LineNum = 1.02");
    d.exec("UPDATE Sp1 SET Col_2 = '6', Col_3 = 'Family partnership', Col_5 = '03/05/1998' WHERE LineNum = 2");
    d.exec("UPDATE Sp1 SET Col_1 = '1500' WHERE LineNum = 3.01");
    d.exec("UPDATE Sp1 SET Col_2 = ' ' WHERE LineNum = 4");
    d.exec("UPDATE Sp3 SET Title18 = -2500");
}

}  // namespace

// ---------------------------------------------------------------- S Parts I to III

TEST(PrintSpx, GoldenPrintOfSPartsIToIII) {
    PrintReport r;
    fillSp1(r.db());
    // File number 0 makes the routine open Spx.prt itself, close it and send it to the printer,
    // which is why exactly one job is expected below.
    PRINT_Spx(0);

    // The label has 70 characters and its column holds 66, so the printed line ends with "than"
    // and loses the three dots.
    const QString label4 = "Are malpractice premiums and/or paid losses reported in other than ...";
    QStringList want = portraitHeader(QString("\f\x01"), "S", false);
    want << centred(kSTitle1, 69) << centred(kSTitle2, 69) << "" << cols({{8, "PART I - IDENTIFICATION DATA"}})
         << "CMS" << "  #"
         << cols({{1, "  1   "}, {8, pad("Name:", 42)}, {51, pad("Mercy Outpatient", 30)}})
         << cols({{1, "  1.01"}, {8, pad("Street / P.O. Box:", 42)}, {51, pad("12 Harbor Road", 30)},
                  {81, pad("PO Box 9", 20)}})
         << cols({{1, "  1.02"}, {8, pad("City / State / Zip:", 42)}, {51, pad("Portland", 20)}, {81, pad("ME", 10)},
                  {91, pad("04101", 15)}})
         << cols({{1, "  1.03"}, {8, pad("Cost Reporting Period (mm/dd/yyyy) / To:", 42)}, {51, pad("01/01/2026", 20)},
                  {81, pad("12/31/2026", 10)}})
         << "" << cols({{25, "TYPE OF"}, {40, "TYPE OF"}, {70, "TYPE OF"}, {85, "DATE"}})
         << cols({{1, "CMS"}, {8, "PROVIDER NO."}, {25, "CONTROL"}, {40, "CONTROL"}, {70, "PROVIDER"}, {85, "CERTIFIED"}})
         << cols({{1, " #"}, {9, "1"}, {26, "2"}, {41, "3"}, {71, "4"}, {86, "5"}})
         // Control type 6 is one of the "Other" kinds: its typed description prints.
         << cols({{1, "  2   "}, {8, pad("12-3456", 14)}, {25, "  6"}, {40, pad("Family partnership", 29)},
                  {70, pad("  5", 14)}, {85, "03/05/1998"}})
         << ""
         << cols({{1, "  3.01"}, {8, pad("Malpractice Premiums", 66)}, {75, "      1500"}})
         << cols({{1, "  3.02"}, {8, pad("Malpractice Paid Losses", 66)}, {75, "         0"}})
         << cols({{1, "  3.03"}, {8, pad("Malpractice Self Insurance", 66)}, {75, "         0"}})
         << cols({{1, "  4   "}, {8, label4.left(66)}, {84, pad("N", 10)}});
    want << portraitHeader("\f", "S", true) << partII("", "", "", "") << "" << "";
    want << cols({{8, "PART III - SETTLEMENT SUMMARY"}}) << cols({{70, "TITLE XVIII"}})
         << cols({{1, "CMS"}, {73, "PART B"}}) << cols({{1, " #"}, {76, "1"}})
         // (2,500) ends in column 82.
         << cols({{1, "  6   "}, {8, pad("MENTAL HEALTH PROVIDER", 61)}, {76, "(2,500)"}})
         << cols({{71, "============"}}) << "" << "";
    for (const char* t :
         {"According to the Paperwork Reduction Act of 1995, no persons are required to respond to a collection of "
          "information unless",
          "it displays a valid OMB control number.  The valid OMB control number for this information collection is "
          "0938-0037.  The",
          "time required to complete this information collection is estimated to average 100 hours per response, "
          "including the time",
          "to review instructions, search existing data resources, gather the data needed, and complete and review the "
          "data",
          "collection.  If you have any comments concerning the accuracy of the time estimate(s) or suggestions for "
          "improving this",
          "form, please write to:  CMS, 7500 Security Boulevard, N2-14-26, Baltimore, Maryland 21244-1850."})
        want << cols({{13, t}});
    expectLines(r.file("Spx.prt"), want);

    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].documentName, r.folder() + "/Spx.prt");
    ASSERT_EQ(r.printer->jobs[0].pages.size(), 2u);
    EXPECT_EQ(r.printer->jobs[0].pages[1].orientation, kPortrait);
}

TEST(PrintSpx, LineTwoCodesAndAmounts) {
    PrintReport r;
    auto& d = r.db();
    struct Case {
        Value control, description, type, certified, title18;
        QString line2, line6;
    };
    const Case cases[] = {
        // The default control code 4 names itself: no description.
        {"4", "Proprietary, Corporation", "5", Value(), 0,
         cols({{1, "  2   "}, {8, pad("12-3456", 14)}, {25, "  4"}, {40, blanks(29)}, {70, pad("  5", 14)}, {85, ""}}),
         cols({{1, "  6   "}, {8, pad("MENTAL HEALTH PROVIDER", 61)}, {81, "0 "}})},
        // No code stored: the description prints; type 3 prints as stored.
        {Value(), "Hospital group", "3", "01/02/2003", 1234567,
         cols({{1, "  2   "}, {8, pad("12-3456", 14)}, {25, "   "}, {40, pad("Hospital group", 29)}, {70, pad("3", 14)},
               {85, "01/02/2003"}}),
         cols({{1, "  6   "}, {8, pad("MENTAL HEALTH PROVIDER", 61)}, {73, "1,234,567 "}})},
        // An amount wider than its field fills it with "*"; a Null amount prints blanks.
        {"12", "City water board", "4", Value(), 123456789012345.0,
         cols({{1, "  2   "}, {8, pad("12-3456", 14)}, {25, " 12"}, {40, pad("City water board", 29)},
               {70, pad("  4", 14)}, {85, ""}}),
         cols({{1, "  6   "}, {8, pad("MENTAL HEALTH PROVIDER", 61)}, {70, QString(13, '*')}})},
        {"2", Value(), "5", Value(), Value(),
         cols({{1, "  2   "}, {8, pad("12-3456", 14)}, {25, "  2"}, {40, blanks(29)}, {70, pad("  5", 14)}, {85, ""}}),
         cols({{1, "  6   "}, {8, pad("MENTAL HEALTH PROVIDER", 61)}, {70, blanks(13)}})},
    };
    for (const auto& c : cases) {
        d.exec("UPDATE Sp1 SET Col_2 = ?, Col_3 = ?, Col_4 = ?, Col_5 = ? WHERE LineNum = 2",
               {c.control, c.description, c.type, c.certified});
        d.exec("UPDATE Sp3 SET Title18 = ?", {c.title18});
        PRINT_Spx(0);
        const QStringList got = r.file("Spx.prt");
        // Whole lines are compared, including trailing blanks. A line without a certification date
        // must still be filled up to column 84.
        EXPECT_TRUE(got.contains(c.line2)) << c.line2.toStdString();
        EXPECT_TRUE(got.contains(c.line6)) << c.line6.toStdString();
    }
}

TEST(PrintSpx, ElectronicCostReportPrintTakesItsNameAndTexts) {
    PrintReport r;
    // Each piece has its own kind of characters, so a wrong cut shows at once: 30 + 30 + 16 = 76.
    const QString ecrText = QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123") + "abcdefghijklmnopqrstuvwxyz4567" + "!#$%&()*+,-./:;<";
    ASSERT_EQ(ecrText.size(), 76);
    const QString piText = "PI-0987654321";
    PRINT_Spx(0, "01/15/2027 10:42", ecrText, "01/15/2027 10:42", piText);

    EXPECT_FALSE(QFile::exists(r.folder() + "/Spx.prt"));
    // With encryption data the file is named "SS" plus the provider number without its hyphen:
    // 12-3456 gives SS123456.prt.
    const auto pages = pagesOf(r.file("SS123456.prt"));
    ASSERT_EQ(pages.size(), 2u);
    // Part II follows its page header.
    const QStringList certification = pages[1].mid(10, 47);
    expectLines(certification, partII("01/15/2027 10:42", ecrText, "01/15/2027 10:42", piText));
    EXPECT_EQ(certification[36], cols({{1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"}, {52, "Title"}}));
    EXPECT_EQ(certification[37], "abcdefghijklmnopqrstuvwxyz4567");
    // Only the first 16 characters belong to the rest of the text; the same line goes on with a
    // signature rule in column 52.
    EXPECT_EQ(certification[38].left(16), "!#$%&()*+,-./:;<");
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].documentName, r.folder() + "/SS123456.prt");

    // An encryption text alone, without a creation time, still names the file.
    QFile::remove(r.folder() + "/SS123456.prt");
    PRINT_Spx(0, "", "X", "", "");
    EXPECT_TRUE(QFile::exists(r.folder() + "/SS123456.prt"));

    // A provider number that is no NN-NNNN cannot become part of a file name.
    ws().ProviderNumber = "12-3456/../x";
    EXPECT_THROW(PRINT_Spx(0, "", "X", "", ""), PrintFileError);
    // Two jobs from the two prints that worked; the refused one sends nothing to the printer.
    EXPECT_EQ(r.printer->jobs.size(), 2u);
}

TEST(PrintSpx, AppendingLeavesTheFileOpenAndUnprinted) {
    PrintReport r;
    ws().LastOrientation = kLandscape;  // the worksheet before was landscape
    const int f = OpenPrintFile(r.folder() + "/whole.prt");
    // A number other than 0 means that the caller owns the file: the print adds its pages but must
    // neither close it nor send it to the printer.
    PRINT_Spx(f);
    EXPECT_TRUE(PrintFileIsOpen(f));
    EXPECT_TRUE(r.printer->jobs.empty());
    // Proves that the file can still be written to, as the next worksheet of a whole-report print
    // needs.
    PrintLine(f, "next worksheet");
    ClosePrintFile(f);
    const QStringList got = r.file("whole.prt");
    // After a landscape worksheet the first portrait page has to state its orientation, so the
    // code follows the form feed even in an appended print.
    EXPECT_EQ(got.first(), QString("\f\x01"));
    EXPECT_EQ(got.last(), "next worksheet");
    EXPECT_FALSE(QFile::exists(r.folder() + "/Spx.prt"));
}

// ---------------------------------------------------------------- S Part IV

namespace {

// The landscape header of S Part IV, without custom lines.
QStringList sp4Header(const QString& control, bool continued) {
    return {control,
            centred("Fennrow Systems Brevane 2088 System Version  " + kVersion, 56),
            centred(QString("In lieu of Form CMS-2088-92") + (continued ? ", continued" : ""), 56),
            "",
            centred("MERCY OUTPATIENT", 56),
            centred("Provider number: 12-3456", 56),
            centred("Period from 1/1/2026 to 12/31/2026", 56),
            "",
            cols({{27, "Worksheet S"}, {54, kPrinted}}),
            ""};
}

// Seven lines. The parameter is the start of the last one: " #   CORF" on the first page, where
// the first group of lines begins, and " #" alone on a continuation page.
QStringList sp4Heading(const QString& last) {
    return {cols({{20, "PART IV - Outpatient Rehabilitation Provider Cost Report Statistical Data"}}),
            "",
            "      REIMBURSABLE COST CENTERS",
            cols({{35, "--------- Visits -----------  -------- Patients ---------- ------------ FTE on Payroll "
                       "-----------"}}),
            cols({{35, "Medicare     Other                                             Staff      Phy-    Social"}}),
            cols({{1, "CMS"},
                  {35, "Patients  Patients     Total  Medicare     Other     Total Therapists  sicians   Workers    "
                       "Others"}}),
            cols({{1, last},
                  {35, "      1         2         3         4         5         6         7         8         9        "
                       "10"}})};
}

// A line of S Part IV: the ten values given as they print, each right-aligned in columns
// 37-42, 47-52, ... 127-132.
QString sp4Row(const QString& ln, const QString& description, const QStringList& values) {
    QString line = cols({{1, ln}, {8, pad(description, 28)}});
    // Each pass takes the line so far as its first item and adds one field, starting at column 37
    // + 10 * i: 37 for the first value, 127 for the tenth.
    for (int i = 0; i < 10; ++i) line = cols({{1, line}, {37 + 10 * i, right(values[i], 6)}});
    return line;
}

// The rules around line 28, blank under the patient columns 4 to 6.
QString sp4Rule(char c) {
    const QString f(6, c);
    // The 34 blanks run from column 63 to 96: the gap of 4 after the third field, then three
    // fields of 6 with a gap of 4 after each.
    return cols({{37, f + blanks(4) + f + blanks(4) + f + blanks(34) + f + blanks(4) + f + blanks(4) + f + blanks(4) + f}});
}

// Visits and patients print as whole numbers, the four staff columns with two decimals.
QStringList zeros() { return {"0", "0", "0", "0", "0", "0", "0.00", "0.00", "0.00", "0.00"}; }

}  // namespace

TEST(PrintSp4, GoldenLandscapePrint) {
    PrintReport r;
    auto& d = r.db();
    d.exec("UPDATE Sp4 SET Col_1 = 120, Col_2 = 30, Col_4 = 12, Col_5 = 3, Col_8 = 2.25, Col_9 = 12.5 "
           "WHERE LineNum = 5");
    // Seven digits and an FTE of 1000 do not fit six characters.
    d.exec("UPDATE Sp4 SET Col_2 = 1234567, Col_7 = 1000, Col_10 = 0.75 WHERE LineNum = 16");
    d.exec("UPDATE Sp4 SET Col_4 = 40, Col_5 = 60 WHERE LineNum = 29");
    CALC_Sp4();
    PRINT_Sp4(0);

    QStringList descriptions;
    for (const auto& row : d.query("SELECT Description FROM Sp4 ORDER BY LineNum")) descriptions << row[0].toString();
    auto ln = [](int n) { return right(QString::number(n), 3) + "   "; };

    QStringList want = sp4Header(QString("\f\x02"), false);
    want << sp4Heading(" #   CORF");
    for (int n = 1; n <= 27; ++n) {
        // Group titles are lines of their own, placed before the first line of their group.
        if (n == 14) want << cols({{6, "CMHC"}});
        if (n == 24) want << cols({{6, "OTHER PROVIDERS"}});
        QStringList v = zeros();
        if (n == 5) v = {"120", "30", "150", "12", "3", "15", "0.00", "2.25", "12.50", "0.00"};
        // Col_2 has seven digits, Col_3 repeats it as 0 + 1234567, and 1000.00 needs seven
        // characters. Each fills its field with six asterisks instead of losing digits.
        if (n == 16) v = {"0", "******", "******", "0", "0", "0", "******", "0.00", "0.00", "0.75"};
        want << sp4Row(ln(n), descriptions[n - 1], v);
    }
    want << sp4Rule('-');
    // The second column holds 30 + 1234567, again too wide. The patient columns are Null on this
    // line and print as blanks, matching the gap in the rules.
    want << sp4Row(ln(28), "Total (of lines 1-27)", {"120", "******", "******", "", "", "", "******", "2.25", "12.50", "0.75"});
    want << sp4Rule('=');
    want << "" << sp4Row(ln(29), "Unduplicated Census Count", {"", "", "", "40", "60", "100", "", "", "", ""});
    expectLines(r.file("Sp4.prt"), want);

    ASSERT_EQ(r.printer->jobs.size(), 1u);
    ASSERT_EQ(r.printer->jobs[0].pages.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].pages[0].orientation, kLandscape);
    // A print of its own stamps PrntDate. The appending print in the next test leaves the zero
    // date in place.
    EXPECT_EQ(d.scalar("SELECT PrntDate FROM Worksheets WHERE Item = 'Sp4'"), Value("2026-12-14 09:30:00"));
}

TEST(PrintSp4, PageLength55WithContinuation) {
    PrintReport r;
    auto& d = r.db();
    // Eight custom header lines push line 29 onto a second page.
    d.exec("INSERT INTO HeaderLines (LineNum) VALUES (4), (5), (6), (7), (8)");
    d.exec("UPDATE HeaderLines SET LineText = 'Line ' || LineNum");
    const int f = OpenPrintFile(r.folder() + "/whole.prt");
    PRINT_Sp4(f);
    EXPECT_TRUE(PrintFileIsOpen(f));
    ClosePrintFile(f);
    EXPECT_TRUE(r.printer->jobs.empty());
    EXPECT_EQ(d.scalar("SELECT PrntDate FROM Worksheets WHERE Item = 'Sp4'"), Value(db::zeroDateText()));

    const auto pages = pagesOf(r.file("whole.prt"));
    ASSERT_EQ(pages.size(), 2u);
    // Page 1: 10 header lines + 8 custom + 7 heading + 27 lines + 2 group titles + rule,
    // line 28 and its rule.
    EXPECT_EQ(pages[0].size(), 10 + 8 + 7 + 27 + 2 + 3);
    EXPECT_EQ(pages[0].last(),
              sp4Rule('='));
    QStringList want = sp4Header("\f", true);
    // Index 7 is the blank line after the period, so the custom lines go between the two. Rising
    // positions keep them in order.
    for (int i = 1; i <= 8; ++i) want.insert(6 + i, centred(QString("Line %1").arg(i), 56));
    want << sp4Heading(" #") << ""
         << sp4Row(" 29   ", "Unduplicated Census Count", {"", "", "", "0", "0", "0", "", "", "", ""});
    expectLines(pages[1], want);
}

TEST(PrintSp4, EmptyTable) {
    PrintReport r;
    r.db().exec("DELETE FROM Sp4");
    PRINT_Sp4(0);
    QStringList want = sp4Header(QString("\f\x02"), false);
    // Header and heading still print, but the message stands in place of the rows, the rules and
    // the total.
    want << sp4Heading(" #   CORF") << "" << cols({{10, "Worksheet has no records."}});
    expectLines(r.file("Sp4.prt"), want);
}

// ---------------------------------------------------------------- S-1

namespace {

// The date ends in column 78 and the amount starts in column 79 with no gap between them. Both are
// filled with blanks when empty, so each row is 91 characters long.
QString s1Row(const QString& ln, const QString& description, const QString& date, const QString& amount) {
    return cols({{1, ln}, {8, pad(description, 60)}, {69, right(date, 10)}, {79, right(amount, 13)}});
}

// Six lines, repeated on each page; with the ten header lines they make the 16 lines that stand
// above the first row.
QStringList s1Heading() {
    return {centred("Analysis of Payments to Outpatient Rehabilitation Providers", 69),
            centred("for Services Rendered to Program Beneficiaries", 69),
            "",
            cols({{79, "Part B"}}),
            cols({{1, "CMS"}, {8, "DESCRIPTION"}, {69, "Mo/Dy/Year"}, {86, "Amount"}}),
            cols({{1, " #"}, {75, "1"}, {87, "2"}})};
}

// Nine lines, four of them blank at the start. The name is filled to 40 characters, so the number
// keeps its column even when no name is stored.
QStringList s1Foot(const QString& name, const QString& number) {
    return {"", "", "", "",
            "Name of Intermediary: " + pad(name, 40) + "  Intermediary Number: " + number,
            "", "", "",
            "Signature of Authorized Person: " + QString(45, '_') + "  Date: " + QString(20, '_')};
}

}  // namespace

TEST(PrintS1, GoldenPortraitPrint) {
    PrintReport r;
    auto& d = r.db();
    d.exec("UPDATE S1 SET Amount = 5000 WHERE LineNum = 1");
    d.exec("UPDATE S1 SET Amount = 200 WHERE LineNum = 2");
    // The stored date carries a time of day, which the print drops: it shows 03/07/2014.
    d.exec("UPDATE S1 SET Amount = 1000, Date = '2014-03-07 00:00:00' WHERE LineNum = 3.01");
    d.exec("UPDATE S1 SET Amount = 300 WHERE LineNum = 3.5");
    d.exec("UPDATE S1 SET Amount = -1234 WHERE LineNum = 5.01");
    d.exec("UPDATE S1 SET Description = 'Atlantic Medicare Services' WHERE LineNum = 8");
    d.exec("UPDATE S1 SET Description = '00123' WHERE LineNum = 9");
    CALC_S1();
    PRINT_S1(0);

    const QString rule = cols({{79, "-------------"}});
    QStringList want = portraitHeader(QString("\f\x01"), "S-1", false);
    want << s1Heading() << s1Row("  1   ", "Total interim payments ...", "", "5,000")
         << s1Row("  2   ", "Interim payments payable ...", "", "200")
         << s1Row("  3.01", "Lump sums ... to Provider", "03/07/2014", "1,000");
    for (const char* ln : {"  3.02", "  3.03", "  3.04", "  3.05"}) want << s1Row(ln, "Lump sums ... to Provider", "", "0");
    want << s1Row("  3.50", "Lump sums ... to Program", "", "300");
    for (const char* ln : {"  3.51", "  3.52", "  3.53", "  3.54"}) want << s1Row(ln, "Lump sums ... to Program", "", "0");
    // 700 is 1000 - 300 and 5,900 is 5000 + 200 + 700, both stored by CALC_S1 before the print.
    want << rule << s1Row("  3.99", "SUBTOTAL", "", "700") << rule << s1Row("  4   ", "TOTAL INTERIM PAYMENTS", "", "5,900")
         << "" << "" << s1Row("  5   ", "Items Below for INTERMEDIARIES:", "", "")
         << s1Row("  5.01", "Settlement ... to Provider", "", "-1,234");
    for (const char* ln : {"  5.02", "  5.03"}) want << s1Row(ln, "Settlement ... to Provider", "", "0");
    for (const char* ln : {"  5.50", "  5.51", "  5.52"}) want << s1Row(ln, "Settlement ... to Program", "", "0");
    // Negative amounts take a minus sign on this worksheet, while S Part III puts them in
    // parentheses.
    want << rule << s1Row("  5.99", "SUBTOTAL", "", "-1,234") << ""
         << s1Row("  6.01", "Net settlement ... to Provider", "", "0")
         << s1Row("  6.02", "Net settlement ... to Program", "", "0") << rule
         << s1Row("  7   ", "TOTAL MEDICARE PROGRAM LIABILITY", "", "0");
    want << s1Foot("Atlantic Medicare Services", "00123");
    expectLines(r.file("S1.prt"), want);
    ASSERT_EQ(r.printer->jobs.size(), 1u);
    EXPECT_EQ(r.printer->jobs[0].pages[0].orientation, kPortrait);
}

TEST(PrintS1, ManySubLinesBreakPages) {
    PrintReport r;
    auto& d = r.db();
    struct Block {
        int from, to;
        const char* label;
    };
    const Block blocks[] = {{306, 348, "Lump sums ... to Provider"},
                            {355, 397, "Lump sums ... to Program"},
                            {504, 548, "Settlement ... to Provider"},
                            {553, 597, "Settlement ... to Program"}};
    for (const auto& b : blocks)
        for (int n = b.from; n <= b.to; ++n)
            d.exec("INSERT INTO S1 (LineNum, Description, Amount) VALUES (?, ?, 1)", {n / 100.0, b.label});
    d.exec("DELETE FROM S1 WHERE LineNum IN (8, 9)");  // no intermediary: the foot's fields are empty
    PRINT_S1(0);

    const QStringList lines = r.file("S1.prt");
    const auto pages = pagesOf(lines);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t p = 0; p < pages.size(); ++p) {
        EXPECT_EQ(pages[p].mid(0, 10), portraitHeader(p == 0 ? QString("\f\x01") : QString("\f"), "S-1", p > 0)) << p;
        EXPECT_EQ(pages[p].mid(10, 6), s1Heading()) << p;
        // A page breaks once its count passes 92; the last group it takes has at most three lines.
        EXPECT_LE(pages[p].size(), 92 + 3) << p;
    }
    EXPECT_EQ(pages[0].size(), 93);  // 16 + 77 detail lines, of which the last starts at 92
    // Each of these lines must appear exactly once, so a row is neither lost nor repeated where a
    // page ends, and a fraction such as 3.07 prints with its two digits.
    EXPECT_EQ(lines.filter(QRegularExpression("^  3\\.07 ")).size(), 1);
    EXPECT_EQ(lines.filter(QRegularExpression("^  5\\.97 ")).size(), 1);
    EXPECT_EQ(lines.mid(lines.size() - 9), s1Foot("", ""));
}

TEST(PrintS1, EmptyTablePrintsOnlyTheFootAndAppendingLeavesTheFileOpen) {
    PrintReport r;
    r.db().exec("DELETE FROM S1");
    const int f = OpenPrintFile(r.folder() + "/whole.prt");
    PRINT_S1(f);
    EXPECT_TRUE(PrintFileIsOpen(f));
    ClosePrintFile(f);
    EXPECT_TRUE(r.printer->jobs.empty());
    // With no rows this print writes neither header nor heading, unlike S Part IV, which prints
    // both with a message. The nine lines of the foot are the whole file, without even a
    // page-control line.
    EXPECT_EQ(r.file("whole.prt"), s1Foot("", ""));
}
