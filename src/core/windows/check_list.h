#pragma once

#include <QListWidget>
#include <QStringList>

namespace brevane {

// A list of worksheets with a check box each, as the print selection and the import's
// choice of worksheets show them.
class CheckList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

    // Replaces the entries; none is checked.
    void fill(const QStringList& entries);
    QStringList entries() const;
    QStringList checkedEntries() const;
    void setChecked(int row, bool on);
    // Checks or clears every entry and makes the first one current.
    void checkAll(bool on);
};

}  // namespace brevane
