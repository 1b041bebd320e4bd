#pragma once

// The form the two identity dialogs share (Create A New Cost Report File and Change Provider
// Information): the provider number, the fiscal-year dates and the facility name, each entry
// box beside its bold, right-aligned label, the buttons in a row below with Cancel last, and
// a fixed size wide enough for the whole caption and the longest facility name allowed.

#include "core/identity_checks.h"

#include <QDialog>
#include <QString>

#include <initializer_list>
#include <utility>

class QFocusEvent;
class QLineEdit;
class QPushButton;
class QWidget;

namespace brevane {

// An entry box named for the window tests and the dispatcher; maxLength 0 leaves it unlimited.
QLineEdit* IdentityBox(QWidget* parent, const char* name, int maxLength, bool centred);

class IdentityForm : public QDialog {
    Q_OBJECT
public:
    QLineEdit* txtProviderNum() const { return txtProviderNum_; }
    QLineEdit* txtFYStart() const { return txtFYStart_; }
    QLineEdit* txtFYEnd() const { return txtFYEnd_; }
    QLineEdit* txtFacilityName() const { return txtFacilityName_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }

    // What leaving each box does: the provider number is shown in its stored form or refused
    // with a message; the dates as each dialog has them.
    void leaveProviderNumber();
    virtual void leaveFyStart() = 0;
    virtual void leaveFyEnd() = 0;

protected:
    // The dialog's boxes; say shows the dialog's messages.
    IdentityForm(const QString& objectName, const QString& caption, IdentityDialog kind, Say say, QWidget* parent);

    // Lays the form out: the rows of labelled boxes and the buttons in the order they show,
    // with Cancel made and added last; Tab goes through them in that order.
    void layOut(std::initializer_list<std::pair<const char*, QLineEdit*>> rows,
                std::initializer_list<QPushButton*> buttons);

    IdentityEntries entries() const;
    void setEntries(const IdentityEntries& e);
    // The checks of Create and Save on what the boxes hold: the boxes are rewritten into their
    // stored form and e receives it. False, with the focus on the box at fault, on a refusal.
    bool checkEntries(IdentityEntries& e);

    bool eventFilter(QObject* o, QEvent* e) override;

    const Say say_;

private:
    // True when the focus leaving a box is a move to another control of the form, whose box
    // rules then run.
    bool leavesToCheck(const QFocusEvent* e) const;

    IdentityDialog kind_;
    QLineEdit* txtProviderNum_ = nullptr;
    QLineEdit* txtFYStart_ = nullptr;
    QLineEdit* txtFYEnd_ = nullptr;
    QLineEdit* txtFacilityName_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace brevane
