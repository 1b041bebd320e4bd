#pragma once

#include <QWidget>

namespace brevane {

// The window shown while the program starts: logo, maker, product, form and version.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);
};

}  // namespace brevane
