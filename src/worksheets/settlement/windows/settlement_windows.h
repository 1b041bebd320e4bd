#pragma once

#include "core/windows/numbered_lines_window.h"
#include "core/windows/worksheet_window.h"

class QPushButton;

namespace brevane {

// The check of an amount typed in the C and D edit windows, which take whole numbers only:
// a blank entry becomes 0; an entry that is not a number is refused after a beep and an error
// box; a number with decimals is rounded (halves away from zero) after a warning box. False
// when the entry is refused; otherwise the value is the number to write.
bool AcceptWholeNumberEntry(db::Value& value);

// The C windows show the provider group of the report's provider type (every row when none is
// chosen): the view with its TOTAL row and every column, the edit window without the TOTAL row
// and with only the charges that are typed. The headings of the period columns follow the
// provider type the window was opened with; rows and columns follow the one of each reload.
class frmViewC : public ViewWorksheetWindow {
    Q_OBJECT
public:
    explicit frmViewC(const QString& item, QWidget* parent = nullptr);

protected:
    void beforeReload() override;

private:
    int captionType_;
};

class frmEditC : public EditWorksheetWindow {
    Q_OBJECT
public:
    explicit frmEditC(const QString& item, QWidget* parent = nullptr);
    void FormSetup() override;

protected:
    void beforeReload() override;
    bool beforeCellUpdate(int row, int column, db::Value& value) override;

private:
    int captionType_;
};

// True when the D view and edit windows show column 1.01 for the report's fiscal year: a year
// that starts on or before 1 August 2000, or one split by a change date.
bool DShowsColumn101();

// The D view window: every line but the Part II lines that only carry headings.
class frmViewD : public ViewWorksheetWindow {
    Q_OBJECT
public:
    explicit frmViewD(const QString& item, QWidget* parent = nullptr);

protected:
    void beforeReload() override;
};

// The D edit window: the lines the preparer types for the report's provider type and fiscal
// year, column 1 on each of them (but line 1.01 in a year split at 1 August 2000), column 1.01
// for a CMHC on the lines of its transitional corridor.
class frmEditD : public EditWorksheetWindow {
    Q_OBJECT
public:
    explicit frmEditD(const QString& item, QWidget* parent = nullptr);
    void FormSetup() override;

protected:
    void beforeReload() override;
    bool beforeCellUpdate(int row, int column, db::Value& value) override;

private:
    bool split2000_ = false;
};

// The G edit window: the amounts of every line that is not calculated, the text of the Other
// lines (20, 21, 22, 28, 29, 30) and their sub-lines n.01 to n.99, added directly below the
// current line and deleted one at a time, the group renumbered without a gap.
class frmEditG : public NumberedLinesEditWindow {
    Q_OBJECT
public:
    explicit frmEditG(const QString& item, QWidget* parent = nullptr);
    void FormSetup() override;
    void updateAddDelete() override;

protected:
    void addLine() override;
    void deleteLine() override;
    void insertLine(int) override {}  // sub-lines are numbered by group in addLine
    void closeGap(const db::Value& number) override;
    bool beforeCellUpdate(int row, int column, db::Value& value) override;
};

}  // namespace brevane
