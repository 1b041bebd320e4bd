#pragma once

#include "core/windows/worksheet_window.h"

#include <QDate>

#include <array>

class QLabel;
class QLineEdit;

namespace brevane {

// ------------------------------------------------------------------ S Part I

// What the entry columns Col_1 to Col_5 of an S Part I line hold: a subtitle and a caption
// for each. Lines without their own words show "Answer" over Col_1 and "N/A" over the rest.
struct Sp1ColumnCaption {
    QString subtitle;
    QString caption;
};
std::array<Sp1ColumnCaption, 5> Sp1ColumnCaptionsFor(double lineNum);

// S Part I read-only: the line number and label held in a left pane, the five entry columns
// beside them captioned for the current line.
class frmViewSp1 : public ViewWorksheetWindow {
    Q_OBJECT
public:
    explicit frmViewSp1(const QString& item);
    void FormSetup() override;
    bool reloadRequested() override;

private:
    void showLineCaptions();
};

// ------------------------------------------------------------------ S Part IV

// S Part IV entries: counts in whole numbers, FTEs to two decimals; on the census line 29
// only the patient columns take entries.
class frmEditSp4 : public EditWorksheetWindow {
    Q_OBJECT
public:
    explicit frmEditSp4(const QString& item);
    void FormSetup() override;

protected:
    bool beforeCellUpdate(int row, int column, db::Value& value) override;
};

// ------------------------------------------------------------------ S-1

// Reads a typed date ("3/7/2014", "03/07/14", "2014-03-07", "March 7, 2014"); an invalid
// date when the text is none.
QDate ReadTypedDate(const QString& text);

// The intermediary's name (line 8) and number (line 9) shown in two boxes on the S-1
// windows' button strip, above the buttons.
class IntermediaryBoxes {
public:
    IntermediaryBoxes(QWidget* strip, bool editable);
    QLineEdit* tbName() const { return tbName_; }
    QLineEdit* tbNumber() const { return tbNumber_; }
    // Places the labels and boxes along the top of the strip.
    void place();

    QLabel* lblName_ = nullptr;
    QLineEdit* tbName_ = nullptr;
    QLabel* lblNumber_ = nullptr;
    QLineEdit* tbNumber_ = nullptr;
};

// S-1 entries: amounts on every line, descriptions and dates on the sub-lines of the four
// groups (3.01-3.49, 3.50-3.98, 5.01-5.49, 5.50-5.98), where Add inserts a line after the
// current one and Delete removes one, renumbering the rest of the group. S-1 is the last
// worksheet: Next stays disabled.
//
// The grid is not reloaded under the preparer's hands: a reload asked from outside (after a
// calculation) waits until the window is next activated, and a row written meanwhile
// changes only the cells the preparer changed, never the calculated totals it still shows.
class frmEditS1 : public EditWorksheetWindow {
    Q_OBJECT
public:
    explicit frmEditS1(const QString& item);
    void FormSetup() override;
    bool reloadRequested() override;

    QLineEdit* tbName() const { return boxes_.tbName(); }
    QLineEdit* tbNumber() const { return boxes_.tbNumber(); }
    // Enables Add and Delete for the current line.
    void updateAddDelete();
    // Writes a box to its line (8 for the name, 9 for the number), adding the line when the
    // table has none.
    // Writes the box's text to its line; false (said) when the file does not take it.
    bool saveBox(QLineEdit* box);
    bool reloadPending() const { return reloadPending_; }

protected:
    void addLine() override;
    void deleteLine() override;
    bool beforeCellUpdate(int row, int column, db::Value& value) override;
    void layoutForm() override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool loadGrid();
    void loadBoxes();
    void refuse(const QString& text, const QString& title);

    IntermediaryBoxes boxes_;
    bool reloadPending_ = false;
};

class frmViewS1 : public ViewWorksheetWindow {
    Q_OBJECT
public:
    explicit frmViewS1(const QString& item);
    void FormSetup() override;
    bool reloadRequested() override;

    QLineEdit* tbName() const { return boxes_.tbName(); }
    QLineEdit* tbNumber() const { return boxes_.tbNumber(); }

protected:
    void layoutForm() override;

private:
    void loadBoxes();

    IntermediaryBoxes boxes_;
};

}  // namespace brevane
