/*
 * Builds a frameless window that stays on top, all in its constructor: the logo at the left,
 * right-aligned lines of text beside it, then sized to its content and centred on the primary
 * screen. It neither shows nor closes itself, so both are left to the code that creates it.
 */
#include "shell/windows/splash_window.h"

#include "core/working_state.h"
#include "shell/windows/logo.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace brevane {

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmSplash"));
    // Closing only hides the window; the object lives on until its owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(2);
    outer->addWidget(frame);

    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 8, 24, 16);
    auto* imgLogo = new QLabel(frame);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(FennrowLogo(128));
    imgLogo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    row->addWidget(imgLogo, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    row->addLayout(text, 1);
    auto* maker = new QLabel(QStringLiteral("Fennrow Systems, Inc."), frame);
    QFont mf = maker->font();
    mf.setPointSizeF(12);
    mf.setBold(true);
    maker->setFont(mf);
    maker->setAlignment(Qt::AlignRight);
    text->addWidget(maker);

    auto* lblProductName = new QLabel(QStringLiteral("Brevane 2088"), frame);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont pf = lblProductName->font();
    pf.setPointSizeF(28.5);
    pf.setBold(true);
    lblProductName->setFont(pf);
    lblProductName->setStyleSheet(QStringLiteral("color: blue;"));
    lblProductName->setAlignment(Qt::AlignRight);
    text->addWidget(lblProductName);

    auto* form = new QLabel(QStringLiteral("Form 2088-92"), frame);
    QFont ff = form->font();
    ff.setPointSizeF(14);
    ff.setBold(true);
    form->setFont(ff);
    form->setAlignment(Qt::AlignRight);
    text->addWidget(form);
    // The stretch takes the spare height, which pushes the version line to the bottom edge.
    text->addStretch();

    auto* lblVersion = new QLabel(QStringLiteral("Version ") + ws().VersionText, frame);
    // Read once, here, so the working state must hold the version text before the window is made.
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    QFont vf = lblVersion->font();
    vf.setBold(true);
    lblVersion->setFont(vf);
    lblVersion->setAlignment(Qt::AlignRight);
    text->addWidget(lblVersion);

    // The window needs its final size before the centring below reads rect().
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // Taking off the window's own centre turns the screen's centre into a top-left corner:
        // with 1920 by 1040 available from the origin and a window of 500 by 200, (959, 519) -
        // (249, 99) gives (710, 420).
        move(r.center() - rect().center());
    }
}

}  // namespace brevane
