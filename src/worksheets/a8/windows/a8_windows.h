#pragma once

// One edit window and one view window for every A-8 part, each configured by a table per
// part: the lines shown, the amount columns' headers (with a second header chosen by line
// where a part has one), widths, and per line the cells that take entries, their decimals and
// their display format.

#include "core/windows/worksheet_window.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace brevane::a8 {

// The headers of the amount columns, in order: a subtitle (the form's column number, may be
// empty) and a caption for each.
struct AmountHeader {
    QStringList subtitles;
    QStringList captions;
};

struct PartWindowConfig {
    int amountColumns = 1;          // Col_1 .. Col_n follow "Line #" and "Description"
    QString editLines;              // the edit window's lines: "LineNum IN (1, 3, 4)"
    QString viewLines;              // the view window's; empty: every line
    int headerLines = 2;
    int viewHeaderLines = 0;        // the view window's, where they differ; 0: headerLines
    double editDescriptionWidth = 3600, viewDescriptionWidth = 3500;
    double lineNumberWidth = 600;   // twips
    bool viewDescriptionWraps = false;  // the edit window's always wraps
    double editAmountWidth = 1200, viewAmountWidth = 1200;
    QString editFormat;             // every amount cell of the edit window, unless format() says otherwise
    std::vector<AmountHeader> headers{AmountHeader{}};
    // Which header a line calls for (an index into headers); unset: always the first.
    std::function<int(double line)> headerFor;
    // Edit window: whether a cell takes an entry (amount column from 1), its decimals and,
    // where it depends on the line, its format.
    std::function<bool(double line, int amount)> takesEntry;
    std::function<int(double line)> decimals;
    std::function<QString(double line)> format;
};

// What the edit and view windows of a part share: the amount headers, switched to the one
// the current line calls for from the first showing on. A part with behaviour of its own
// subclasses PartEditWindow or PartViewWindow.
template <class Base>
class PartWindow : public Base {
public:
    PartWindow(const QString& item, const PartWindowConfig& cfg, WindowKind kind);
    bool SetGrd() override;
    const PartWindowConfig& config() const { return cfg_; }

protected:
    // Shows the header of the line in the row (the first row when none is current).
    void showHeaderOf(int row);
    const PartWindowConfig cfg_;

private:
    void setHeader(int h);
    int shown_ = -1;
};

class PartEditWindow : public PartWindow<EditWorksheetWindow> {
public:
    PartEditWindow(const QString& item, const PartWindowConfig& cfg);
    void FormSetup() override;

protected:
    // Writes the pending row (a refusal is said and ends it there), then calculates the whole
    // report when asked and opens the part's view window.
    void afterSave(bool calculate);
};

class PartViewWindow : public PartWindow<ViewWorksheetWindow> {
public:
    PartViewWindow(const QString& item, const PartWindowConfig& cfg) : PartWindow(item, cfg, WindowKind::View) {}
};

// Makes the window of a part's item: "edit" or "view".
QWidget* MakePartWindow(WindowKind kind, const QString& item, const PartWindowConfig& config);

// Registers the edit (when the part has one) and view windows of an item under the class
// names "frmEdit" + item and "frmView" + item.
void RegisterPartWindows(const QString& item, const PartWindowConfig& config, bool hasEdit);

}  // namespace brevane::a8
