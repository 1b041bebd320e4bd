#pragma once

#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace brevane {

// Throws one worksheet away and makes it again, empty. Execute asks first (the yellow
// confirmation frame) and rebuilds on its second press; the list is then refilled for
// another rebuild.
class frmReBuild_A_Worksheet : public QDialog {
    Q_OBJECT
public:
    explicit frmReBuild_A_Worksheet(QWidget* parent = nullptr);

    // Clears and refills the list: no entry chosen, Execute disabled.
    void loadList();
    // Chooses an entry by its text, as the preparer does in the list.
    void choose(const QString& entry);
    // The item code of the chosen entry; empty when none is chosen.
    QString chosenItem() const;
    void execute();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void layoutButtons();

    QLabel* lblReBuild_ = nullptr;
    QComboBox* cboReBuild_ = nullptr;
    QFrame* fraConfirm_ = nullptr;
    QLabel* lblConfirm_ = nullptr;
    QWidget* picButtons_ = nullptr;
    QPushButton* cmdExecute_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace brevane
