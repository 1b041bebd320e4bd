/*
 * Runs the entry boxes that two dialogs have in common. The constructor makes the boxes and
 * filters their events; a derived class then calls layOut once to place them and to make the
 * Cancel button. From there the event filter drives the form: it selects a box's text on entry,
 * runs that box's rule on leaving and limits typing in the facility name. Before a derived class
 * acts on the entries, checkEntries reads, checks and rewrites the boxes together.
 */
#include "shell/windows/identity_form.h"

#include "core/windows/twips.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace brevane {

QLineEdit* IdentityBox(QWidget* parent, const char* name, int maxLength, bool centred) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0) e->setMaxLength(maxLength);
    if (centred) e->setAlignment(Qt::AlignHCenter);
    return e;
}

IdentityForm::IdentityForm(const QString& objectName, const QString& caption, IdentityDialog kind, Say say,
                           QWidget* parent)
    : QDialog(parent), say_(std::move(say)), kind_(kind) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    txtProviderNum_ = IdentityBox(this, "txtProviderNum", 7, true);
    txtFYStart_ = IdentityBox(this, "txtFYStart", 12, true);
    txtFYEnd_ = IdentityBox(this, "txtFYEnd", 12, true);
    txtFacilityName_ = IdentityBox(this, "txtFacilityName", 0, false);
    for (QLineEdit* e : {txtProviderNum_, txtFYStart_, txtFYEnd_, txtFacilityName_}) e->installEventFilter(this);
}

void IdentityForm::layOut(std::initializer_list<std::pair<const char*, QLineEdit*>> rows,
                          std::initializer_list<QPushButton*> buttons) {
    auto* grid = new QGridLayout;
    QFont bold = font();
    bold.setBold(true);
    int row = 0;
    QWidget* previous = nullptr;
    // Links each control to the one before it; the first has no predecessor and only starts the
    // chain. Calls with A, B and C give A to B, then B to C.
    auto chain = [&previous](QWidget* w) {
        if (previous) setTabOrder(previous, w);
        previous = w;
    };
    for (const auto& [text, edit] : rows) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setFont(bold);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, 0);
        grid->addWidget(edit, row, 1);
        chain(edit);
        ++row;
    }
    auto* buttonRow = new QHBoxLayout;
    for (QPushButton* b : buttons) {
        buttonRow->addWidget(b);
        chain(b);
    }
    // Made last, so that the dialog's own controls, all made before, begin the tab order and
    // the first box takes the focus when the dialog opens.
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setAutoDefault(false);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    buttonRow->addWidget(cmdCancel_);
    chain(cmdCancel_);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttonRow);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    txtFacilityName_->setMinimumWidth(textBoxWidth(txtFacilityName_, kFacilityNameMax));
    // The strut sets the least width inside the margins, so these come off: a caption room of 400
    // with margins of 11 on each side leaves a strut of 378.
    outer->addStrut(captionRoomWidth(windowTitle()) - outer->contentsMargins().left() -
                    outer->contentsMargins().right());
}

IdentityEntries IdentityForm::entries() const {
    return {txtProviderNum_->text(), txtFYStart_->text(), txtFYEnd_->text(), txtFacilityName_->text()};
}

void IdentityForm::setEntries(const IdentityEntries& e) {
    txtProviderNum_->setText(e.providerNumber);
    txtFYStart_->setText(e.fyStart);
    txtFYEnd_->setText(e.fyEnd);
    txtFacilityName_->setText(e.facilityName);
}

bool IdentityForm::checkEntries(IdentityEntries& e) {
    e = entries();
    const IdentityField bad = ValidateIdentityEntries(e, kind_, say_);
    // Done on a refusal too, so the boxes show the text as the checks left it before the focus
    // moves.
    setEntries(e);
    switch (bad) {
    case IdentityField::None: return true;
    case IdentityField::ProviderNumber: txtProviderNum_->setFocus(); break;
    case IdentityField::FyStart: txtFYStart_->setFocus(); break;
    case IdentityField::FyEnd: txtFYEnd_->setFocus(); break;
    case IdentityField::FacilityName: txtFacilityName_->setFocus(); break;
    }
    return false;
}

// Only an accepted number is written back; a refused one stays in the box as typed, and the focus
// returns to it for correction.
void IdentityForm::leaveProviderNumber() {
    QString t = txtProviderNum_->text();
    if (LeaveProviderNumber(t, say_)) {
        txtProviderNum_->setText(t);
        return;
    }
    txtProviderNum_->setFocus();
}

// Qt has already set focusWidget() to the new control when FocusOut arrives, so comparing it with
// Cancel tells where the focus is going, not where it was.
bool IdentityForm::leavesToCheck(const QFocusEvent* e) const {
    // Cancelling (Cancel, Escape, the close button) and a message box or another window taking
    // the focus are no leaving of the box: only a move to another control of the form is.
    return isVisible() && e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason &&
           QApplication::focusWidget() != cmdCancel_;
}

bool IdentityForm::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::FocusIn) {
        // Selecting waits for the next turn of the event loop, because the mouse press that gives
        // the focus goes on to place the cursor, which would clear the selection. With edit as the
        // context, nothing runs if the box is gone by then.
        if (auto* edit = qobject_cast<QLineEdit*>(o)) QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    } else if (e->type() == QEvent::FocusOut && leavesToCheck(static_cast<QFocusEvent*>(e))) {
        if (o == txtProviderNum_) leaveProviderNumber();
        else if (o == txtFYStart_) leaveFyStart();
        else if (o == txtFYEnd_) leaveFyEnd();
    } else if (e->type() == QEvent::KeyPress && o == txtFacilityName_) {
        // The box takes no more characters typed than the name's fields hold. A longer text
        // pasted is kept whole, for the checks to refuse with their message rather than to be
        // cut without a word.
        const auto* k = static_cast<QKeyEvent*>(e);
        // Backspace and the arrow keys carry no printable text, and shortcuts carry a modifier, so
        // both pass even when the box is full.
        const bool typing = !k->text().isEmpty() && k->text().at(0).isPrint() &&
                            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        // Selected text is about to be replaced, so it does not count: a full box with 3
        // characters selected takes one more and ends 2 below the limit. Returning true swallows
        // the key.
        if (typing && txtFacilityName_->text().size() - txtFacilityName_->selectedText().size() + k->text().size() >
                          kFacilityNameMax)
            return true;
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace brevane
