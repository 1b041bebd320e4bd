#include "core/catalogue.h"
#include "core/line_key.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "worksheets/s/worksheet_s_part1.h"

#include <QRegularExpression>

namespace brevane {

namespace {


// The two title lines stand at the top of Part I's pages, of the certification and of a new page
// begun for Part III.
const QString kTitle1 = QStringLiteral("Outpatient Rehabilitation Provider Cost Report Identification Data,");
const QString kTitle2 = QStringLiteral("Certification and Settlement Summary");

QString repeated(char c, int n) { return QString(n, QLatin1Char(c)); }

// The print file's name: the ECR's S print is named after the provider number, which must
// therefore be a well-formed one before it becomes part of a path.
QString printFileName(const QString& ecrEncryptionText) {
    if (ecrEncryptionText.isEmpty()) return QStringLiteral("Spx");
    const QString number = ws().ProviderNumber;
    // The anchors \A and \z hold the whole text to the pattern; unlike $, \z refuses a line break
    // at the end as well. Nothing but digits and the one hyphen can therefore reach the file name.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9]{2}-[0-9]{4}\\z"));
    if (!pattern.match(number).hasMatch())
        throw PrintFileError(QStringLiteral("The provider number \"%1\" is not of the form NN-NNNN, so the S print of "
                                            "the electronic cost report cannot be named after it.")
                                 .arg(number));
    // The hyphen is dropped: provider number 12-3456 gives SS123456.
    return QStringLiteral("SS") + number.left(2) + number.right(4);
}

QString usDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("MM/dd/yyyy")) : QString(); }

// Title XVIII amounts: whole dollars, a blank after a positive amount, brackets round a
// negative one.
QString title18(const db::Value& v) {
    // A value that holds no number leaves the amount empty, while a zero is printed as 0.
    const auto n = v.asNumber();
    if (!n) return {};
    // The blank after a positive amount takes the place of the closing bracket, so that
    // right-aligned amounts keep their digits in line: 1234.5 is rounded to 1,235 with a blank
    // after it, and -1234.5 becomes (1,235).
    return FormatPrintNumber(db::Value(RoundHalfAway(*n, 0)), QStringLiteral("#,##0 ;(#,##0)"));
}

// Writes six lines, the number printSpxPages adds as kPartIHeadingLines.
void printPartIHeading(int f) {
    PrintCentered(f, kTitle1);
    PrintCentered(f, kTitle2);
    PrintLine(f);
    PrintLine(f, TabLine().at(8, QStringLiteral("PART I - IDENTIFICATION DATA")).text());
    PrintLine(f, TabLine().at(1, QStringLiteral("CMS")).text());
    PrintLine(f, TabLine().at(3, QStringLiteral("#")).text());
}

void printLine2Heading(int f) {
    PrintLine(f);
    PrintLine(f, TabLine()
                     .at(25, QStringLiteral("TYPE OF"))
                     .at(40, QStringLiteral("TYPE OF"))
                     .at(70, QStringLiteral("TYPE OF"))
                     .at(85, QStringLiteral("DATE"))
                     .text());
    PrintLine(f, TabLine()
                     .at(1, QStringLiteral("CMS"))
                     .at(8, QStringLiteral("PROVIDER NO."))
                     .at(25, QStringLiteral("CONTROL"))
                     .at(40, QStringLiteral("CONTROL"))
                     .at(70, QStringLiteral("PROVIDER"))
                     .at(85, QStringLiteral("CERTIFIED"))
                     .text());
    PrintLine(f, TabLine()
                     .at(1, QStringLiteral(" #"))
                     .at(9, QStringLiteral("1"))
                     .at(26, QStringLiteral("2"))
                     .at(41, QStringLiteral("3"))
                     .at(71, QStringLiteral("4"))
                     .at(86, QStringLiteral("5"))
                     .text());
}

// Prints one row of S Part I; returns the lines it adds to the count beyond the row's own.
int printPartIRow(int f, const db::Row& row) {
    // The key is the line number times 100, so 1.03 is compared as the whole number 103 and not as
    // a fraction that may be inexact.
    const long long n = lineKey(row["LineNum"]);
    TabLine line;
    // The line number fills columns 1 to 6. Each branch below goes on filling this same line, with
    // widths that end before the next cell starts: a label of 42 from column 8 ends at 49, and
    // column 1 begins at 51.
    line.at(1, FormatLineNumber(row["LineNum"], 6));
    if (n == 100) {
        PrintLine(f, line.at(8, LeftAlignText(row["LineLabel"], 42)).at(51, LeftAlignText(row["Col_1"], 30)).text());
    } else if (n == 101) {
        PrintLine(f, line.at(8, LeftAlignText(row["LineLabel"], 42))
                         .at(51, LeftAlignText(row["Col_1"], 30))
                         .at(81, LeftAlignText(row["Col_2"], 20))
                         .text());
    } else if (n == 102) {
        PrintLine(f, line.at(8, LeftAlignText(row["LineLabel"], 42))
                         .at(51, LeftAlignText(row["Col_1"], 20))
                         .at(81, LeftAlignText(row["Col_2"], 10))
                         .at(91, LeftAlignText(row["Col_3"], 15))
                         .text());
    } else if (n == 103) {
        PrintLine(f, line.at(8, LeftAlignText(row["LineLabel"], 42))
                         .at(51, LeftAlignText(row["Col_1"], 20))
                         .at(81, LeftAlignText(row["Col_2"], 10))
                         .text());
        printLine2Heading(f);
        return 4;
    } else if (n >= 200 && n <= 299) {
        // The description is the preparer's own only for the "Other" kinds of control (or
        // when no code is stored); for the others the code says it all.
        const QString code = row["Col_2"].toString().trimmed();
        // The edit window stores the list's wording in Col_3 along with each code it sets, so a
        // filled Col_3 alone does not show that the preparer typed it; the code has to decide.
        const db::Value description = (code.isEmpty() || ControlTypeIsOther(code)) ? row["Col_3"] : db::Value();
        const QString type = row["Col_4"].toString().trimmed();
        // Codes 4 and 5 are set in by two blanks; any other content prints as it is stored.
        const db::Value providerType =
            (type == QLatin1String("4") || type == QLatin1String("5")) ? db::Value(QStringLiteral("  ") + type)
                                                                        : row["Col_4"];
        PrintLine(f, line.at(8, LeftAlignText(row["Col_1"], 14))
                         .at(25, RightAlignText(row["Col_2"], 3))
                         .at(40, LeftAlignText(description, 29))
                         .at(70, LeftAlignText(providerType, 14))
                         .at(85, row["Col_5"].toString())
                         .text());
        PrintLine(f);
        return 1;
    } else if (n >= 301 && n <= 399) {
        PrintLine(f, line.at(8, LeftAlignText(row["LineLabel"], 66)).at(75, RightAlignText(row["Col_1"], 10)).text());
    } else if (n == 400) {
        PrintLine(f, line.at(8, LeftAlignText(row["LineLabel"], 66)).at(84, LeftAlignText(row["Col_1"], 10)).text());
    }
    return 0;
}

// Writes the certification as 47 lines, blank ones included, which is what kPartIILines counts.
// The name, provider number and fiscal year are read from the working state at the time of
// printing; the creation times and encryption texts are printed as the caller gave them.
void printPartII(int f, const QString& ecrTime, const QString& ecrText, const QString& piTime, const QString& piText) {
    const auto& s = ws();
    auto at = [](int column, const QString& text) { return TabLine().at(column, text).text(); };
    const QString rule30 = repeated('-', 30);
    const QString line50 = repeated('_', 50);
    PrintCentered(f, kTitle1);
    PrintCentered(f, kTitle2);
    PrintLine(f);
    // The mark for an electronic filing is fixed text and does not depend on the arguments; the
    // date and time beside it are left as rules to be filled in.
    PrintLine(f, TabLine()
                     .at(30, QStringLiteral("[x] Electronically filed cost report;"))
                     .at(70, QStringLiteral("Date:") + repeated('_', 12))
                     .text());
    PrintLine(f);
    PrintLine(f, TabLine()
                     .at(30, QStringLiteral("[ ] Manually submitted cost report"))
                     .at(70, QStringLiteral("Time:") + repeated('_', 12))
                     .text());
    PrintLine(f);
    PrintLine(f, at(30, QStringLiteral("Date and time of ECR file creation: ") + ecrTime));
    PrintLine(f);
    PrintLine(f);
    PrintLine(f, at(8, QStringLiteral("PART II - CERTIFICATION")));
    PrintLine(f);
    PrintLine(f, at(13, QStringLiteral("MISREPRESENTATION OR FALSIFICATION OF ANY INFORMATION CONTAINED IN THIS COST "
                                       "REPORT MAY BE PUNISHABLE BY CRIMINAL, CIVIL")));
    PrintLine(f, at(13, QStringLiteral("AND ADMINISTRATIVE ACTION, FINE AND/OR IMPRISONMENT UNDER FEDERAL LAW.  "
                                       "FURTHERMORE, IF SERVICES IDENTIFIED IN THIS REPORT")));
    PrintLine(f, at(13, QStringLiteral("WERE PROVIDED OR PROCURED THROUGH THE PAYMENT DIRECTLY OR INDIRECTLY OF A "
                                       "KICKBACK OR WERE OTHERWISE ILLEGAL, CRIMINAL,")));
    PrintLine(f, at(13, QStringLiteral("CIVIL AND ADMINISTRATIVE ACTION, FINES AND/OR IMPRISONMENT MAY RESULT.")));
    PrintLine(f);
    PrintCentered(f, QStringLiteral("CERTIFICATION BY OFFICER OR DIRECTOR OF THE AGENCY"));
    PrintLine(f);
    PrintLine(f, at(13, QStringLiteral("I HEREBY CERTIFY that I have read the above statement and that I have examined "
                                       "the accompanying Outpatient Rehabilitation")));
    PrintLine(f, at(13, QStringLiteral("Provider Cost Report and the Balance Sheet and Statement of Revenue and "
                                       "Expenses prepared by:")));
    PrintLine(f);
    PrintLine(f, at(35, s.ProviderName.toUpper() + repeated(' ', 5) + s.ProviderNumber));
    PrintLine(f);
    PrintLine(f, at(13, QStringLiteral("for the cost report period beginning ") + usDate(s.FiscalYearStart) +
                            QStringLiteral("  and ending ") + usDate(s.FiscalYearEnd) +
                            QStringLiteral(", and that to the best of my knowledge and belief,")));
    PrintLine(f, at(13, QStringLiteral("it is a true, correct and complete report prepared from the books and records "
                                       "of the provider in accordance with")));
    PrintLine(f, at(13, QStringLiteral("applicable instructions, except as noted.  I further certify that I am "
                                       "familiar with the laws and regulations regarding")));
    PrintLine(f, at(13, QStringLiteral("the provision of health care services, and that the services identified in "
                                       "this cost report were provided in compliance")));
    PrintLine(f, at(13, QStringLiteral("with such laws and regulations.")));
    PrintLine(f);
    PrintLine(f);
    PrintLine(f);
    // From here two blocks share the lines: the encryption information from column 1, at most 30
    // wide by its rules, and the signature block from column 52. The nine characters of "(Signed)
    // " from column 43 bring the signature rule to column 52 as well.
    PrintLine(f, TabLine().at(1, rule30).at(43, QStringLiteral("(Signed) ") + line50).text());
    PrintLine(f, TabLine()
                     .at(1, QStringLiteral("ECR Encryption Information:"))
                     .at(52, QStringLiteral("Officer or Director"))
                     .text());
    PrintLine(f, at(1, ecrTime));
    PrintLine(f, TabLine().at(1, rule30).at(52, line50).text());
    // The encryption text is cut into 30, 30 and the rest, so 70 characters give pieces of 30, 30
    // and 10. For a shorter text mid() returns empty pieces, and the lines are still printed,
    // which keeps the signature block and the line count unchanged.
    PrintLine(f, TabLine().at(1, ecrText.mid(0, 30)).at(52, QStringLiteral("Title")).text());
    PrintLine(f, at(1, ecrText.mid(30, 30)));
    PrintLine(f, TabLine().at(1, ecrText.mid(60)).at(52, line50).text());
    PrintLine(f, at(52, QStringLiteral("Date")));
    PrintLine(f, rule30);
    PrintLine(f, QStringLiteral("PI Encryption Information:"));
    PrintLine(f, piTime);
    PrintLine(f, rule30);
    PrintLine(f, piText.mid(0, 30));
    PrintLine(f, piText.mid(30, 30));
    PrintLine(f, piText.mid(60));
}

// S Parts I to III's pages, into the print file f.
void printSpxPages(int f, const QString& ecrCreationTime, const QString& ecrEncryptionText,
                   const QString& piCreationTime, const QString& piEncryptionText) {
    constexpr int kPartIHeadingLines = 6;
    constexpr int kPartIILines = 47;
    auto& s = ws();
    auto& d = s.db();

    int lines = 999;
    int page = 0;
    const QString worksheet = QStringLiteral("S");

    // Part I: the identification data.
    for (const auto& row : d.query(QStringLiteral("SELECT * FROM Sp1 ORDER BY LineNum"))) {
        if (lines > s.LinesPerPage) {
            PrintPageHeader(f, worksheet, page, lines);
            printPartIHeading(f);
            lines += kPartIHeadingLines;
        }
        lines += printPartIRow(f, row) + 1;
    }

    // Part II: the certification, always on a page of its own.
    PrintPageHeader(f, worksheet, page, lines);
    printPartII(f, ecrCreationTime, ecrEncryptionText, piCreationTime, piEncryptionText);
    lines += kPartIILines;
    PrintLine(f);
    PrintLine(f);
    lines += 2;

    // Part III: the settlement summary.
    for (const auto& row : d.query(QStringLiteral("SELECT * FROM Sp3 ORDER BY LineNum"))) {
        // The 14 lines asked for are the 6 of a settlement row with its captions and the 8 of the
        // notice after the loop, so the notice stays on the page of the last row. With 60 lines to
        // a page, a row is started there only up to a count of 46.
        if (lines + 14 > s.LinesPerPage) {
            PrintPageHeader(f, worksheet, page, lines);
            PrintCentered(f, kTitle1);
            PrintCentered(f, kTitle2);
            PrintLine(f);
            lines += 3;
        }
        PrintLine(f, TabLine().at(8, QStringLiteral("PART III - SETTLEMENT SUMMARY")).text());
        PrintLine(f, TabLine().at(70, QStringLiteral("TITLE XVIII")).text());
        PrintLine(f, TabLine().at(1, QStringLiteral("CMS")).at(73, QStringLiteral("PART B")).text());
        PrintLine(f, TabLine().at(1, QStringLiteral(" #")).at(76, QStringLiteral("1")).text());
        lines += 4;
        PrintLine(f, TabLine()
                         .at(1, FormatLineNumber(row["LineNum"], 6))
                         .at(8, LeftAlignText(row["LineLabel"], 61))
                         .at(70, RightAlignText(title18(row["Title18"]), 13))
                         .text());
        // The amount above fills 13 columns from 70 and this rule 12 from 71, so both end at
        // column 82.
        PrintLine(f, TabLine().at(71, repeated('=', 12)).text());
        lines += 2;
    }

    // The paperwork-reduction notice.
    PrintLine(f);
    PrintLine(f);
    for (const char* text :
         {"According to the Paperwork Reduction Act of 1995, no persons are required to respond to a collection of "
          "information unless",
          "it displays a valid OMB control number.  The valid OMB control number for this information collection is "
          "0938-0037.  The",
          "time required to complete this information collection is estimated to average 100 hours per response, "
          "including the time",
          "to review instructions, search existing data resources, gather the data needed, and complete and review "
          "the data",
          "collection.  If you have any comments concerning the accuracy of the time estimate(s) or suggestions for "
          "improving this",
          "form, please write to:  CMS, 7500 Security Boulevard, N2-14-26, Baltimore, Maryland 21244-1850."})
        PrintLine(f, TabLine().at(13, QString::fromLatin1(text)).text());
    lines += 8;
}

}  // namespace

// The print is named after the provider number only when no file number is given and there is an
// encryption text; otherwise it is named Spx. A malformed number throws while the name is being
// made, before any page is written, and the error goes to the caller.
void PRINT_Spx(int fileNumber, const QString& ecrCreationTime, const QString& ecrEncryptionText,
               const QString& piCreationTime, const QString& piEncryptionText) {
    SetPortraitLayout();
    // Holds the texts by reference, so it may run only until PRINT_Spx returns.
    const auto pages = [&](int f) {
        printSpxPages(f, ecrCreationTime, ecrEncryptionText, piCreationTime, piEncryptionText);
    };
    // The electronic cost report's own print is part of its build, which tells what failed.
    if (fileNumber < 1 && !ecrEncryptionText.isEmpty())
        RunPrintTellingCaller(fileNumber, printFileName(ecrEncryptionText), pages, kPortrait);
    else
        RunPrint(fileNumber, QStringLiteral("Spx"), pages, kPortrait);
}

namespace {
// Default arguments are not part of a function's type, so the catalogue needs this form with one
// parameter.
void printSpx(int fileNumber) { PRINT_Spx(fileNumber); }
// Runs when the program's static objects are set up. Sp1 and Sp3 share one print, so asking for
// either prints all three parts.
const bool registered = WorksheetCatalogue::instance().setPrint(QStringLiteral("Sp1"), printSpx, QStringLiteral("Spx")) &&
                        WorksheetCatalogue::instance().setPrint(QStringLiteral("Sp3"), printSpx, QStringLiteral("Spx"));
}  // namespace

}  // namespace brevane
