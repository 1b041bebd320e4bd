#include "core/windows/check_list.h"

namespace brevane {

void CheckList::fill(const QStringList& entries) {
    clear();
    for (const QString& entry : entries) {
        auto* item = new QListWidgetItem(entry, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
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
    if (QListWidgetItem* entry = item(row)) entry->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void CheckList::checkAll(bool on) {
    for (int i = 0; i < count(); ++i) setChecked(i, on);
    if (count() > 0) setCurrentRow(0);
}

}  // namespace brevane
