#pragma once

#include "core/windows/worksheet_window.h"

#include <optional>

namespace brevane {

// The refusals of Delete, shared by every window that deletes one highlighted line.
inline const QString kNoneSelected = QStringLiteral(
    "You requested to Delete a line while no line was selected [highlighted].  To delete a line, first select the "
    "line to be deleted by clicking on the left margin area adjacent to that line.  That will highlight the line's "
    "entire row.  Then, clicking on the Delete button will delete the selected line.");
inline const QString kManySelected = QStringLiteral(
    "You asked to Delete a line and more than one line was selected [highlighted].  Only one line may be deleted at "
    "a time.  To proceed, as many times as is desired, select a single line to delete and then click the Delete "
    "button.");

// An edit window of numbered lines (A-1, A-3-1 parts B and C, A-8-2): Add appends a line, Delete removes the one highlighted line (the current one when none is) and closes
// the gap, two statements at a time so that the unique index never sees a number twice.
class NumberedLinesEditWindow : public EditWorksheetWindow {
    Q_OBJECT
public:
    struct Lines {
        QString field;             // the numbering field ("SeqNum", "LineNum")
        std::optional<int> below;  // the run ends below this number (999, 101); none: every line
        int limit = 0;             // most lines the worksheet takes
        int addColumn = 1;         // the column made current on a new line
    };
    NumberedLinesEditWindow(const QString& item, WorksheetWindowSpec spec, Lines lines, QWidget* parent = nullptr);

    void FormSetup() override;
    // Enables Add below the limit and Delete while a line exists.
    virtual void updateAddDelete();

protected:
    void addLine() override;
    void deleteLine() override;
    // The window closes only when the current line passes its own check of column 1 again.
    bool canClose() override;
    // The number of lines in the run.
    virtual int lineCount();
    // Inserts the new line of that number.
    virtual void insertLine(int number) = 0;
    // The number the next line takes.
    virtual int nextNumber() { return lineCount() + 1; }
    // Closes the gap a deleted line of that number left (inside Delete's transaction): the
    // later lines of the run move down one step.
    virtual void closeGap(const db::Value& number);
    // Moves the lines numbered above `after` and below `below` by a step of hundredths (+1
    // opens a place after `after`, -1 closes the one a deleted line left), through numbers
    // above 10000 so that the unique index never sees a number twice. Numbers are bound and
    // rounded to hundredths.
    void shiftLines(double after, double below, int hundredths);
    void refuse(const QString& text, const QString& title);

    Lines lines_;
};

}  // namespace brevane
