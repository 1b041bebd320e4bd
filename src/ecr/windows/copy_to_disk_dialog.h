#pragma once

#include "ecr/removable_volumes.h"

#include <QDialog>

#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace brevane {

// Offers to copy the ECR file and its print-image file to the root folder of a removable
// drive: up to three drives, the ECR file first. The pair on the drive is replaced whole or
// not at all. Shown without blocking at the end of a build.
class frmCopy2Floppy : public QDialog {
    Q_OBJECT
public:
    explicit frmCopy2Floppy(QWidget* parent = nullptr);

    // Opens the dialog for the two files of a build (modeless, deleted when closed); says so
    // when no removable drive is present.
    static frmCopy2Floppy* showFor(const QString& ecrPath, const QString& piPath, QWidget* parent = nullptr);

    // Fills the drive buttons; false when no removable drive is present.
    bool loadDrives();
    // Remembers the two files and names their folder.
    void FormSetup(const QString& ecrPath, const QString& piPath);

    void cmdProcess_Click();
    void cmdCancel_Click();

    QRadioButton* driveButton(int index) const { return OptDrive_[static_cast<size_t>(index - 1)]; }
    QString locationText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Copies both files to the drive's folder; false when they were not copied (said why).
    bool copyPair(const QString& root);

    QLabel* tbCopy_ = nullptr;
    QGroupBox* frmDrive_ = nullptr;
    std::vector<QRadioButton*> OptDrive_;
    QLabel* tbLocation_ = nullptr;
    QPushButton* cmdProcess_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    std::vector<RemovableVolume> volumes_;
    QString ecrPath_;
    QString piPath_;
};

}  // namespace brevane
