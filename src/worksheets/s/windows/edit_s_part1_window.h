#pragma once

#include "core/windows/worksheet_window.h"

#include <QDate>

#include <functional>

class QMenu;

namespace brevane {

// The S Part I edit window: the nine lines of Sp1 with the line number and label held on the
// left and the five entry columns, captioned for the current line. The identity cells (line
// 1, line 1.03 and the provider number of line 2) are changed only through the
// provider-information dialog; the type of control and the provider type of line 2 only
// from their lists. It leads the preparer back to line 2 while no provider type or
// certification date is set, and does not close while no provider type is.
class frmEditSp1 : public EditWorksheetWindow {
    Q_OBJECT
public:
    explicit frmEditSp1(QWidget* parent = nullptr);

    void FormSetup() override;
    bool SetGrd() override;

    // While a new report is being built: no Open View, Next or Previous, no Save As in the
    // provider-information dialog.
    void setBuildMode(bool on) { buildMode_ = on; }

    // The pop-up lists of line 2 (the type of control, the provider type) and their choices.
    QMenu* ButtonList2() const { return buttonList2_; }
    QMenu* ButtonList4() const { return buttonList4_; }
    // Each opens its list at its cell of line 2.
    void showTypeOfControlList();
    void showProviderTypeList();

    // Shows the provider-information dialog modally (the cells of the identity).
    void openProviderDialog();
    // The provider-information dialog belongs to the report-file layer above the worksheets,
    // which registers here how it is shown: modally over parent, Save As offered or not.
    using ProviderDialog = std::function<void(QWidget* parent, bool saveAsAllowed)>;
    static ProviderDialog& providerDialog();
    // The certification date the window remembers; invalid when none is stored.
    QDate certificationDate() const { return certDate_; }

    // True for the cells that open the provider-information dialog instead of an editor.
    bool isIdentityCell(int row, int column) const;

protected:
    bool beforeCellUpdate(int row, int column, db::Value& value) override;
    bool canClose() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    double lineOf(int row) const;
    int rowOfLine(double line) const;
    bool isListCell(int row, int column) const;
    bool cellLocked(int row, int column, const std::vector<db::Value>& values) const;
    void onCellChanged();
    void setCaptionsFor(double line);
    void chooseTypeOfControl(int code, const QString& description);
    void chooseProviderType(int code);
    // Takes the choice into the cell of line 2 as an entry; false when it was refused.
    bool writeListCell(int column, const QString& text);
    void activateCell(int row, int column);
    void showProviderDialog();
    void showListOf(QMenu* list, int column);
    static WorksheetWindowSpec makeSpec(frmEditSp1* self);

    QMenu* buttonList2_ = nullptr;
    QMenu* buttonList4_ = nullptr;
    QDate certDate_;
    bool buildMode_ = false;
    bool moving_ = false;
    bool writingList_ = false;
};

// Shows the S Part I edit window modally and returns when the preparer has closed it: the
// new-report builder's pause for S Part I.
void ShowEditSp1Modal();

}  // namespace brevane
