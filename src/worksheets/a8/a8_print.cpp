/*
 * Prints an A-8 worksheet by walking the parts of its layout and the rows of each part's table in
 * line order. A line counter shared by all the parts decides when a page header is due, and
 * setting it to 999 forces one before the next row. For each row the code starts a page if needed,
 * prints the heading if due, then looks up the row's layout and prints its text with the lines
 * around it.
 */
#include "worksheets/a8/a8_print.h"

#include "core/cell_validation.h"
#include "core/logs.h"
#include "core/long_operation.h"
#include "core/ports.h"
#include "core/print/print_engine.h"
#include "core/print/print_target.h"
#include "core/working_state.h"
#include "worksheets/a8/a8_parts.h"

namespace brevane::a8 {

namespace {

// Comparing keys lets a range take in sub-lines: from 5 to 5.99 covers 5.01, as 501 lies between
// 500 and 599. The pointer refers into part.rows and lasts only as long as the layout.
const RowLayout* rowLayout(const PartLayout& part, double line) {
    for (const auto& r : part.rows)
        if (lineKey(line) >= lineKey(r.from) && lineKey(line) <= lineKey(r.to)) return &r;
    return nullptr;
}

QString rowText(const RowLayout& l, const db::Row& r) {
    TabLine t;
    t.add(FormatLineNumber(r["LineNum"], 6)).at(8, LeftAlignText(r["LineLabel"], l.labelWidth));
    // Adding empty text at this column only moves the position to where the first amount starts.
    if (l.amountColumn > 0) t.at(l.amountColumn, QString());
    for (int c : l.columns) {
        const db::Value v = r[colName(c)];
        // A Null or non-numeric amount becomes blank text that is still aligned to the full width,
        // so the amounts after it keep their columns.
        const QString text = v.isNull() || !v.isNumeric() ? QString() : FormatGridNumber(v.toDouble(), l.pattern);
        t.add(RightAlignText(text, l.amountWidth));
    }
    return t.text();
}

// The worksheet's pages, into the print file f.
void printPages(const PrintLayout& layout, int f) {
    auto& s = ws();
    int lineCounter = 999, pageCounter = 0;
    auto line = [&](const QString& text = {}) {
        PrintLine(f, text);
        ++lineCounter;
    };

    for (const auto& part : layout.parts) {
        if (!PartTableIsThere(part.table)) {
            LogMessage(QStringLiteral("Table %1 is not in this report file, so that part of worksheet %2 was not "
                                      "printed.")
                           .arg(part.table, layout.worksheetName),
                       mb::Exclamation, QStringLiteral("Warning: Worksheet %1 Missing").arg(part.table));
            continue;
        }
        if (part.newPage) lineCounter = 999;
        const db::Rows rows = s.db().query(
            QStringLiteral("SELECT * FROM %1 ORDER BY LineNum").arg(db::quoteIdent(part.table)));
        bool first = true;
        for (const auto& r : rows) {
            bool newPage = false;
            // The page is tested once per row, before its heading and surrounding lines, so these
            // stay together even if they run past the limit.
            if (lineCounter > s.LinesPerPage) {
                PrintPageHeader(f, part.pageName.isEmpty() ? layout.worksheetName : part.pageName, pageCounter,
                                lineCounter);
                for (const QString& t : layout.title) {
                    if (t.isEmpty()) PrintLine(f);
                    else PrintCentered(f, t);
                    // Title lines bypass the line() helper, so they are counted here.
                    ++lineCounter;
                }
                newPage = true;
            }
            if (first || (newPage && part.headingOnEveryPage) ||
                (part.headingWhileCounterAtMost > 0 && lineCounter <= part.headingWhileCounterAtMost)) {
                // The total is taken before printing because line() also counts. At counter 10, a
                // three-line heading with headingCounts 2 leaves 12, while -1 leaves 13.
                const int counted = lineCounter + part.headingCounts;
                for (const QString& h : part.heading) line(h);
                if (part.headingCounts >= 0) lineCounter = counted;
            }
            first = false;
            // A row outside every range prints nothing itself, though it may already have started
            // a page or printed the heading.
            if (const RowLayout* l = rowLayout(part, r["LineNum"].toDouble())) {
                for (const QString& b : l->before) line(b);
                line(rowText(*l, r));
                for (const QString& a : l->after) line(a);
            }
            YieldToWindows();
        }
        for (int i = 0; i < part.blankLinesAfter; ++i) line();
    }
}

}  // namespace

void PrintA8(const PrintLayout& layout, int fileNumber) {
    SetPortraitLayout();
    // The lambda refers to the caller's layout, so it has to run before PrintA8 returns.
    RunPrint(fileNumber, layout.fileBase, [&layout](int f) { printPages(layout, f); });
}

QString PrintAt(int column, const QString& text) { return TabLine().at(column, text).text(); }

RowLayout Rows(double from, double to, int labelWidth, int amountColumn, std::vector<int> columns,
               const QString& pattern, int amountWidth) {
    RowLayout r;
    r.from = from;
    r.to = to;
    r.labelWidth = labelWidth;
    r.amountColumn = amountColumn;
    r.columns = std::move(columns);
    r.amountWidth = amountWidth;
    r.pattern = pattern;
    return r;
}

// Works on its own copy of the row layout and replaces any surrounding lines it had.
RowLayout Around(RowLayout r, QStringList before, QStringList after) {
    r.before = std::move(before);
    r.after = std::move(after);
    return r;
}

}  // namespace brevane::a8
