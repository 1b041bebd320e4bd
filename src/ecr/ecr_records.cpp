/*
 * Builds the fixed-column lines of an ECR file from the working state and the report's database. A
 * record writer joins pieces made by EcrWriter::field() into one string and passes it to write(),
 * with words saying where the data stands. field() only notes an amount that cannot be carried;
 * the write() that follows throws for it, so each record's fields must be formatted before its own
 * write() and not ahead for a later one. Type 3 records are reached through a table that maps an
 * item code to its worksheet id and writer.
 */
#include "ecr/ecr_records.h"

#include "core/failure_text.h"
#include "core/helpers.h"
#include "core/line_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"
#include "ecr/ecr_format.h"
#include "ecr/ecr_worksheets.h"
#include "worksheets/b/b_columns.h"

#include <QFileDevice>

#include <cerrno>

namespace brevane {

namespace {

const QChar kBlank = QLatin1Char(' ');

}  // namespace

EcrWriter::EcrWriter(QIODevice& out, QDateTime creationTime) : out_(out), creation_(std::move(creationTime)) {}

// Every check comes before the output, so a refused record leaves no part of itself in the file.
// An amount that is not finite is reported ahead of one that is too wide.
void EcrWriter::write(const QString& record, const QString& where) {
    if (!notFinite_.isEmpty()) {
        // Copied and cleared before the throw, so that the complaint does not stick to the next
        // record written with this object.
        const QString amount = notFinite_;
        notFinite_.clear();
        throw EcrTextError(QStringLiteral("%1 holds %2, which is no finite number and no amount an ECR file can "
                                          "carry.  Correct it and build the ECR file again.")
                               .arg(where, amount));
    }
    if (!tooWide_.isEmpty()) {
        const QString amount = tooWide_;
        tooWide_.clear();
        throw EcrTextError(QStringLiteral("%1 holds %2, which is wider than its field in the ECR file (%3 characters): "
                                          "the file would lose its leading digits or its sign.  Correct it and build "
                                          "the ECR file again.")
                               .arg(where, amount)
                               .arg(tooWideWidth_));
    }
    // The converted text is what goes out, and it can differ from the record where an accent was
    // dropped. A nonzero code in bad is the character that could not be converted.
    char32_t bad = 0;
    const QString text = EcrAscii(record, &bad);
    if (bad != 0)
        throw EcrTextError(QStringLiteral("%1 holds %2, which an ECR file cannot carry (the agency accepts plain "
                                          "letters, digits and punctuation only).  Change it and build the ECR file "
                                          "again.")
                               .arg(where, EcrCharacterInMessage(bad)));
    QByteArray bytes = text.toLatin1();
    bytes += "\r\n";
    // A short write counts as a failure too. errno is read first, before another call can change
    // it; it serves only file devices, and other devices give their own error text.
    if (out_.write(bytes) != bytes.size()) {
        const int error = errno;
        const auto* file = qobject_cast<const QFileDevice*>(&out_);
        throw EcrWriteError(file ? FileWriteFailureText(*file, error) : out_.errorString());
    }
}

// Does not throw, because only write() is told where the value stands. The first offending amount
// of each kind is kept, so a later field of the same record cannot replace it in the message.
QString EcrWriter::field(const db::Value& value, const char* code, QChar pad, bool blankWhenZero) {
    const QString c = QString::fromLatin1(code);
    if (notFinite_.isEmpty()) notFinite_ = EcrFieldNotFinite(value, c);
    if (tooWide_.isEmpty()) {
        tooWide_ = EcrFieldOverflow(value, c, blankWhenZero);
        // Formatting a null value gives a field of blanks as long as the code demands, so its size
        // is the width: 3 for I3.
        if (!tooWide_.isEmpty()) tooWideWidth_ = FormatEcrField(db::Value(), c, QLatin1Char(' '), false).size();
    }
    return FormatEcrField(value, c, pad, blankWhenZero);
}

// Pads nothing itself: id, column, subscript and value must arrive at their full widths, or
// everything after them shifts.
void EcrWriter::cell(const QString& id, std::int64_t lineHundredths, const QString& column,
                     const QString& columnSubscript, const QString& value, const QString& where) {
    write(QStringLiteral("3") + id + QStringLiteral("  ") + EcrLineAndSubscript(lineHundredths) + column +
              columnSubscript + value,
          QStringLiteral("%1, line %2, column %3").arg(where, LineEcrText(lineHundredths), column.trimmed()));
}

void EcrWriter::cell(const QString& id, std::int64_t lineHundredths, int column, const QString& value,
                     const QString& where) {
    // A column number too wide for three characters is caught by the same check as an amount, when
    // the record is written.
    cell(id, lineHundredths, field(db::Value(column), "I3"), QStringLiteral("  "), value, where);
}

// Built once, on the first call, and constant afterwards, so pointers to its entries stay valid.
// The id of A82 has four characters where the others have seven, so its writer must not be treated
// as receiving a full id.
const std::vector<EcrWorksheetEntry>& EcrWorksheetTable() {
    static const std::vector<EcrWorksheetEntry> table = {
        {"A", "A000000", ecr::WriteEcrA},        {"A1", "A100010", ecr::WriteEcrA1},
        {"A3", "A300000", ecr::WriteEcrA3},      {"A31pA", "A31000A", ecr::WriteEcrA31pA},
        {"A31pB", "A31000B", ecr::WriteEcrA31pB}, {"A31pC", "A31000C", ecr::WriteEcrA31pC},
        {"A82", "A820", ecr::WriteEcrA82},       {"S1", "S100000", ecr::WriteEcrS1},
        {"B", "B000000", ecr::WriteEcrB},        {"B1", "B100000", ecr::WriteEcrB1},
        {"C", "C000000", ecr::WriteEcrC},        {"D", "D000000", ecr::WriteEcrD},
        {"G", "G000000", ecr::WriteEcrG},        {"Sp1", "S000001", ecr::WriteEcrSp1},
        {"Sp3", "S000003", ecr::WriteEcrSp3},    {"Sp4", "S000004", ecr::WriteEcrSp4},
    };
    return table;
}

const EcrWorksheetEntry* FindEcrWorksheet(const QString& item) {
    for (const auto& e : EcrWorksheetTable())
        if (item.compare(QLatin1String(e.item), Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

void WriteEcrType1Records(EcrWriter& w) {
    const auto& s = ws();
    // Keeps the first two and last four characters, which drops a dash between them: 12-3456
    // becomes 123456, and 123456 stays as it is.
    const QString provider = s.ProviderNumber.left(2) + s.ProviderNumber.right(4);
    const QString blanks11(11, kBlank);
    // The number after the P is the patch version plus one, padded with zeros: patch 0 is written
    // as 001.
    w.write(QStringLiteral("1") + blanks11 + QStringLiteral("1") + QString(3, kBlank) +
                w.field(provider, "I6", QLatin1Char('0')) + w.field(db::Value(s.FiscalYearStart), "J7") +
                w.field(db::Value(s.FiscalYearEnd), "J7") + QStringLiteral("2") + QString::fromLatin1(kEcrVendorCode) +
                QStringLiteral("P") + w.field(db::Value(BREVANE_VERSION_PATCH + 1), "I3", QLatin1Char('0')) +
                w.field(db::Value(w.creationTime().date()), "J7") + QString::fromLatin1(kEcrLayoutDate),
            QStringLiteral("The provider's identity"));
    // Time here and date in the first record come from one stored moment, so a build that runs
    // past midnight cannot mix two days.
    w.write(QStringLiteral("1") + blanks11 + QStringLiteral("2") + QString(7, kBlank) +
                w.creationTime().toString(QStringLiteral("HH:mm")),
            QStringLiteral("The creation time"));
}

void WriteEcrType2Records(EcrWriter& w) {
    w.status(QStringLiteral("Producing Type 2"));
    // Lines from 15 up to 28 and from 40 up to 44 are left out. The bounds work on line numbers
    // with subscripts: 39.01 is included, 43.01 is not.
    const auto rows = ws().db().query(
        QStringLiteral("SELECT LineNum, CCGroup, CCName, ColLabel1, ColLabel2, ColLabel3, StatLabel1, StatLabel2, "
                       "StatCode FROM CostCenters WHERE LineNum < 15 OR (LineNum >= 28 AND LineNum < 40) "
                       "OR LineNum >= 44 ORDER BY LineNum"));
    for (const auto& r : rows) {
        const std::int64_t cc = lineKey(r[0].toDouble());
        const QString line = EcrLineAndSubscript(cc);
        const QString where = QStringLiteral("The cost center of line %1").arg(LineEcrText(cc));
        w.write(QStringLiteral("2A000000  ") + line + QString(5, kBlank) + w.field(r[1], "I4", QLatin1Char('0')) +
                    w.field(r[2], "C36"),
                where);
        // A cost center without a StatCode gets its 2A record but no column labels.
        if (!r[8].isNull()) {
            // Labels 1 to 3 are ColLabel1 to ColLabel3, 4 and 5 are StatLabel1 and StatLabel2, and
            // 6 is StatCode. Changing the order of the SELECT would renumber them. A blank label
            // is skipped but keeps its number, so 1 and 3 can appear without 2.
            for (int label = 1; label <= 6; ++label) {
                const db::Value& v = r[2 + label];
                if (NzText(v).toString().trimmed().isEmpty()) continue;
                // Parentheses go before the text is fitted to ten characters: "(SQUARE FT)" has
                // eleven, but "SQUARE FT" fits whole.
                const QString text =
                    label == 6 ? w.field(v, "I1")
                               : w.field(RemoveCharacter(RemoveCharacter(v.toString(), QLatin1Char('(')), QLatin1Char(')')),
                                       "C10");
                w.write(QStringLiteral("2B10000*  ") + w.field(db::Value(label), "I3") + QStringLiteral("  ") + line + text,
                        where + QStringLiteral(", label %1").arg(label));
            }
        }
        w.pause();
    }
}

void WriteEcrWorksheetRecords(EcrWriter& w, const QString& item) {
    if (const EcrWorksheetEntry* e = FindEcrWorksheet(item)) e->writer(w, item, QString::fromLatin1(e->id));
}

void WriteEcrType3Records(EcrWriter& w) {
    auto& d = ws().db();
    // Live worksheets only, in item-code order, so that the same report gives the same file.
    const auto rows = d.query(QStringLiteral("SELECT Item, ItemName FROM Worksheets WHERE Calc_Lvl < 999 AND %1 "
                                             "ORDER BY Item COLLATE NOCASE, rowid")
                                  .arg(QString::fromLatin1(kLiveRowCondition)));
    for (const auto& r : rows) {
        const QString item = r[0].toString();
        w.status(QStringLiteral("Producing Type 3 For Worksheet: ") + r[1].toString());
        w.pause();
        // Tested before the table, so an item that has no records by design logs no warning.
        if (!FindEcrWorksheet(item)) continue;
        // The item code is also the name of the worksheet's table.
        if (!d.tableExists(item)) {
            LogMessage(QStringLiteral("Worksheet %1 has no table in this report file, so the ECR file carries none of "
                                      "its entries.  Calculate the report to make it again.")
                           .arg(item),
                       mb::Exclamation, QStringLiteral("Warning: Worksheet ") + item + QStringLiteral(" Missing"));
            continue;
        }
        WriteEcrWorksheetRecords(w, item);
    }
}

// Here the cost center is the column, so its line and subscript fill the five characters where
// cell() puts column and column subscript, and the line is a fixed 0. The query leaves out no
// range of lines, unlike the one for type 2.
void WriteB1AccumCostRecords(EcrWriter& w, const QString& id) {
    const auto rows = ws().db().query(
        QStringLiteral("SELECT LineNum, StatLabel1, StatLabel2 FROM CostCenters ORDER BY LineNum"));
    for (const auto& r : rows) {
        if (!IsAccumulatedCost(r[1], r[2])) continue;
        const std::int64_t cc = lineKey(r[0].toDouble());
        w.write(QStringLiteral("3") + id + QStringLiteral("    0  ") + EcrLineAndSubscript(cc) + QStringLiteral("X"),
                QStringLiteral("Worksheet B-1, the cost center of line %1").arg(LineEcrText(cc)));
        w.pause();
    }
}

}  // namespace brevane
