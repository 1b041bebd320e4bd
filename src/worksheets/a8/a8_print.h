#pragma once

// One print routine for the A-8 worksheets, driven by a layout table per worksheet: the
// title block under every page header, each part's heading and rows, and per line range the
// label width, the amounts with their pattern and the rules and notes around the row.

#include <QString>
#include <QStringList>

#include <vector>

namespace brevane::a8 {

// How the rows of a range of lines print.
struct RowLayout {
    double from = 0, to = 1e9;     // the lines it serves (both included); the first match wins
    int labelWidth = 0;            // the label starts at column 8
    int amountColumn = 0;          // where the first amount starts; 0: right after the label
    std::vector<int> columns{1};   // the Col_ numbers printed
    int amountWidth = 13;
    QString pattern = QStringLiteral("#,##0");
    QStringList before, after;     // whole print lines around the row
};

struct PartLayout {
    QString table;                 // "A83p2"
    QStringList heading;           // printed before the part's first row (and see below)
    bool headingOnEveryPage = false;   // also under the title block of each page begun in the part
    int headingWhileCounterAtMost = 0; // also before any row while the line counter is this or less
    int headingCounts = -1;        // lines the heading adds to the line counter; -1: those printed
    bool newPage = false;          // the part starts a page
    int blankLinesAfter = 2;
    QString pageName;              // the worksheet name in the page header; empty: the layout's
    std::vector<RowLayout> rows;
};

struct PrintLayout {
    QString fileBase;              // "A83": the file "A83.prt"
    QString worksheetName;         // "A-8-3"
    QStringList title;             // centred under every page header; an empty text is a blank line
    std::vector<PartLayout> parts;
};

// Prints every part in order. A file number below 1 writes fileBase + ".prt" in the report's
// folder and prints it; 1 or more appends to that open print file. A part whose table is not
// in the report file is passed over with a warning.
void PrintA8(const PrintLayout& layout, int fileNumber);

// Builders of the worksheets' layout tables.
// Text standing at a column of a print line (rules and headings).
QString PrintAt(int column, const QString& text);
// The rows from..to: the label's width, where the amounts start (0: right after the label),
// the Col_ numbers printed, their pattern and width.
RowLayout Rows(double from, double to, int labelWidth, int amountColumn, std::vector<int> columns,
               const QString& pattern, int amountWidth = 13);
// The same rows with whole print lines before and after them.
RowLayout Around(RowLayout r, QStringList before, QStringList after = {});

}  // namespace brevane::a8
