#pragma once

#include <QPixmap>

namespace brevane {

// The maker's logo, drawn rather than loaded so that the program needs no picture files.
QPixmap FennrowLogo(int size);

}  // namespace brevane
