#include "shell/windows/identity_form.h"

#include "core/identity_checks.h"
#include "core/windows/twips.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brevane {

QLineEdit* IdentityBox(QWidget* parent, const char* name, int maxLength, bool centred) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0) e->setMaxLength(maxLength);
    if (centred) e->setAlignment(Qt::AlignHCenter);
    return e;
}

void LayOutIdentityForm(QDialog* dialog, std::initializer_list<std::pair<const char*, QLineEdit*>> rows,
                        QLineEdit* facilityName, std::initializer_list<QPushButton*> buttons) {
    auto* grid = new QGridLayout;
    QFont bold = dialog->font();
    bold.setBold(true);
    int row = 0;
    for (const auto& [text, edit] : rows) {
        auto* l = new QLabel(QString::fromLatin1(text), dialog);
        l->setFont(bold);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    auto* buttonRow = new QHBoxLayout;
    for (QPushButton* b : buttons) buttonRow->addWidget(b);
    auto* outer = new QVBoxLayout(dialog);
    outer->addLayout(grid);
    outer->addLayout(buttonRow);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    facilityName->setMinimumWidth(textBoxWidth(facilityName, kFacilityNameMax));
    outer->addStrut(captionRoomWidth(dialog->windowTitle()) - outer->contentsMargins().left() -
                    outer->contentsMargins().right());
}

}  // namespace brevane
