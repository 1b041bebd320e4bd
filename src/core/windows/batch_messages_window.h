#pragma once

#include "core/logs.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace brevane {

// "View Messages": the rows of a process message log, one grid row each (Level, Form,
// Message), under a title naming the process. Modeless; the next process log closes it.
class frmBatchMsgs : public QDialog {
    Q_OBJECT
public:
    explicit frmBatchMsgs(QWidget* parent = nullptr);

    void fill(const ProcessLogView& view);

    QTableWidget* grid() const { return flxGrid_; }
    QLineEdit* titleBox() const { return tbTitle_; }
    QPushButton* closeButton() const { return cmdClose_; }

    // Window sizes are designed in twips (1440 to the logical inch).
    int twips(int t) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();
    // Sizes the window to show the rows it holds whole (fill calls it).
    void openLargeEnough();
    int messageColumnWidth() const;

    QLineEdit* tbTitle_;
    QTableWidget* flxGrid_;
    QPushButton* cmdClose_;
};

// The "View Messages" window as the core's message window.
class QtMessageWindow : public MessageWindow {
public:
    void show(const ProcessLogView& view) override;
    void close() override;
    frmBatchMsgs* window() const { return window_; }

private:
    QPointer<frmBatchMsgs> window_;
};

}  // namespace brevane
