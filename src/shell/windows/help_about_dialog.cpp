/*
 * Sets up a small fixed-size dialog wholly in its constructor, putting the logo, title, version
 * text and an OK button into one grid; afterwards Qt's own accept and reject slots do the closing.
 */
#include "shell/windows/help_about_dialog.h"

#include "shell/startup.h"
#include "shell/windows/logo.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace brevane {

frmHelpAbout::frmHelpAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmHelpAbout"));
    const QString title = QStringLiteral("Brevane 2088");
    setWindowTitle(QStringLiteral("About Fennrow System's ") + title);
    setWindowIcon(QIcon(FennrowLogo(64)));

    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(FennrowLogo(48));
    // The icon covers rows 0 and 1 of column 0, so the title and the version stack beside it and
    // the button has row 2 to itself.
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);

    auto* lblTitle = new QLabel(title, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont tf = lblTitle->font();
    tf.setPointSizeF(13.5);
    tf.setBold(true);
    lblTitle->setFont(tf);
    grid->addWidget(lblTitle, 0, 1);

    auto* lblVersion = new QLabel(QStringLiteral("Fennrow Version ") + VersionText() + QLatin1Char('\n') +
                                      QStringLiteral("CMS Version 2088-92/T8"),
                                  this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    grid->addWidget(lblVersion, 1, 1);

    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);  // Escape rejects, which also closes
    grid->addWidget(cmdOK, 2, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // The size hint counts only once the grid is full, so this comes last. expandedTo takes the
    // larger of each dimension: a hint of 290 by 130 becomes 360 by 130, one of 400 by 130 stays.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

}  // namespace brevane
