#pragma once

#include <QDialog>

namespace brevane {

// The About window: product, program version and the version of the form it files.
class frmHelpAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmHelpAbout(QWidget* parent = nullptr);
};

}  // namespace brevane
