/*
 * Keeps a list of checkable entries and the window part that marks or clears them all. The check
 * marks live only in the list items, so entries and checkedEntries read them afresh on each call,
 * and the two buttons reach the items through checkAll.
 */
#include "core/windows/check_list.h"

#include "core/windows/form_widgets.h"

#include <QPushButton>

namespace brevane {

void CheckList::fill(const QStringList& entries) {
    clear();
    for (const QString& entry : entries) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(entry, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An item shows no check box until it has been given a check state.
        item->setCheckState(Qt::Unchecked);
    }
}

QStringList CheckList::entries() const {
    QStringList out;
    for (int i = 0; i < count(); ++i) out << item(i)->text();
    return out;
}

QStringList CheckList::checkedEntries() const {
    QStringList out;
    for (int i = 0; i < count(); ++i)
        if (item(i)->checkState() == Qt::Checked) out << item(i)->text();
    return out;
}

void CheckList::setChecked(int row, bool on) {
    // item gives null for a row outside the list, so such a row is ignored.
    if (QListWidgetItem* entry = item(row)) entry->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void CheckList::checkAll(bool on) {
    for (int i = 0; i < count(); ++i) setChecked(i, on);
    if (count() > 0) setCurrentRow(0);
}

// The controls are children of this window and are destroyed with it.
WorksheetChoiceWindow::WorksheetChoiceWindow(const QString& purpose, QWidget* parent) : QWidget(parent) {
    lbWorksheets_ = new CheckList(this);
    lbWorksheets_->setObjectName(QStringLiteral("lbWorksheets"));
    cmdSelectAll_ = boldButton(QStringLiteral("&Select All"), "cmdSelectAll", this,
                               QStringLiteral("Mark all worksheets for ") + purpose);
    cmdClearAll_ = boldButton(QStringLiteral("&Clear All"), "cmdClearAll", this,
                              QStringLiteral("Mark no worksheets for ") + purpose);
    connect(cmdSelectAll_, &QPushButton::clicked, this, [this] { selectAll(); });
    connect(cmdClearAll_, &QPushButton::clicked, this, [this] { clearAll(); });
}

void WorksheetChoiceWindow::placeChoice(double listLeft, double listTop, double listWidth, double listHeight,
                                        double buttonsTop) {
    placeTwips(lbWorksheets_, listLeft, listTop, listWidth, listHeight);
    // Only the buttons' height on the window is the caller's choice; their left edges and sizes
    // are fixed.
    placeTwips(cmdSelectAll_, 480, buttonsTop, 1000, 375);
    placeTwips(cmdClearAll_, 6120, buttonsTop, 1000, 375);
}

}  // namespace brevane
