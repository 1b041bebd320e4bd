#pragma once

// The A-8-5 windows with behaviour of their own; the other parts' windows are configurations
// of the shared A-8 part windows.

#include "worksheets/a8/windows/a8_windows.h"

#include <QMenu>

namespace brevane::a8 {

// Part I's edit window: a standard travel expense rate (line 7) of $10.00 or more and an
// optional rate per mile (line 8) of $1.00 or more are refused.
class frmEditA85p1x : public PartEditWindow {
public:
    explicit frmEditA85p1x(const QString& item);

protected:
    bool beforeCellUpdate(int row, int column, db::Value& value) override;
};

// Part IV's view window: the Description cell of lines 44 to 46 (and their sub-lines) has a
// button whose menu chooses the line the worksheet uses.
class frmViewA85p4x : public PartViewWindow {
public:
    explicit frmViewA85p4x(const QString& item);
    QMenu* ButtonList() const { return buttonList_; }
    // Moves the mark to line n (44, 45 or 46) and the SNF-based sub-lines of its group, in one
    // transaction after the preparer agrees, then calculates the whole report. False when
    // nothing was changed (the line is missing, a label would be too long, or the preparer
    // said no).
    bool chooseLine(int n);

private:
    static PartWindowConfig partFourConfig();
    QMenu* buttonList_ = nullptr;
};

}  // namespace brevane::a8
