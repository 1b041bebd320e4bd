/*
 * Lets the user pick a worksheet and have it made anew, in two steps. The list decides through
 * chosenItem whether Execute is enabled, and execute reads from the confirmation frame, hidden or
 * not, which step comes next. The first press shows the frame and locks the list; the second calls
 * RebuildWorksheet and reports the outcome. Success ends in loadList, which puts the dialog back
 * to no choice. The two buttons stand outside the layouts, so layoutButtons has to follow the
 * window's width.
 */
#include "shell/windows/rebuild_a_dialog.h"

#include "core/failure_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/windows/twips.h"
#include "shell/rebuild.h"
#include "shell/report_file.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace brevane {

namespace {

constexpr double kExecuteLeft = 240;    // twips, as the dialog is designed
constexpr double kButtonGap = 400;
constexpr double kButtonStripHeight = 420;
constexpr double kButtonHeight = 360;

QFont bold(QFont f) {
    f.setBold(true);
    return f;
}

}  // namespace

frmReBuild_A_Worksheet::frmReBuild_A_Worksheet(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint) {
    setObjectName(QStringLiteral("frmReBuild_A_Worksheet"));
    setWindowTitle(QStringLiteral("ReBuild A Worksheet"));
    setSizeGripEnabled(true);
    if (parent) setWindowIcon(parent->windowIcon());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout;
    outer->addLayout(layout, 1);
    lblReBuild_ = new QLabel(QStringLiteral("Select below the name of the Worksheet you want to rebuild.  WARNING: "
                                            "This process will result in the unrecoverable loss of any pre-existing "
                                            "data in the Worksheet you rebuild."),
                             this);
    lblReBuild_->setObjectName(QStringLiteral("lblReBuild"));
    lblReBuild_->setAlignment(Qt::AlignCenter);
    lblReBuild_->setWordWrap(true);
    lblReBuild_->setFont(bold(lblReBuild_->font()));
    layout->addWidget(lblReBuild_);

    cboReBuild_ = new QComboBox(this);
    cboReBuild_->setObjectName(QStringLiteral("cboReBuild"));
    cboReBuild_->setEditable(false);
    cboReBuild_->setToolTip(QStringLiteral("Select a Worksheet to ReBuild from the drop-down list."));
    cboReBuild_->setFont(bold(cboReBuild_->font()));
    cboReBuild_->setStyleSheet(QStringLiteral("QComboBox { color: blue; }"));
    layout->addWidget(cboReBuild_);

    fraConfirm_ = new QFrame(this);
    fraConfirm_->setObjectName(QStringLiteral("fraConfirm"));
    fraConfirm_->setFrameShape(QFrame::NoFrame);
    fraConfirm_->setAutoFillBackground(true);
    fraConfirm_->setStyleSheet(QStringLiteral("QFrame#fraConfirm { background: yellow; color: red; }"));
    auto* frameLayout = new QVBoxLayout(fraConfirm_);
    auto* caption = new QLabel(QStringLiteral("CONFIRMATION:"), fraConfirm_);
    caption->setObjectName(QStringLiteral("fraConfirmCaption"));
    caption->setStyleSheet(QStringLiteral("color: red; background: yellow;"));
    frameLayout->addWidget(caption);
    lblConfirm_ = new QLabel(QStringLiteral("WARNING: This procedure causes the UNRECOVERABLE loss of all data in the "
                                            "Worksheet you're about to rebuild.  This will be your ONLY CHANCE to "
                                            "cancel this request."),
                             fraConfirm_);
    lblConfirm_->setObjectName(QStringLiteral("lblConfirm"));
    lblConfirm_->setAlignment(Qt::AlignCenter);
    lblConfirm_->setWordWrap(true);
    lblConfirm_->setFont(bold(lblConfirm_->font()));
    lblConfirm_->setStyleSheet(QStringLiteral("color: red; background: yellow;"));
    frameLayout->addWidget(lblConfirm_);
    fraConfirm_->hide();
    layout->addWidget(fraConfirm_);
    layout->addStretch(1);

    // The buttons are placed by the resize rule, not by a layout.
    picButtons_ = new QWidget(this);
    picButtons_->setObjectName(QStringLiteral("picButtons"));
    picButtons_->setFixedHeight(twipsToPixels(kButtonStripHeight));
    outer->addWidget(picButtons_);
    cmdExecute_ = new QPushButton(QStringLiteral("&Execute"), picButtons_);
    cmdExecute_->setObjectName(QStringLiteral("cmdExecute"));
    // Without autoDefault, Execute does not become the default button when it takes the focus, so
    // Enter still goes to Cancel.
    cmdExecute_->setAutoDefault(false);
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), picButtons_);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setDefault(true);
    // (420 - 360) / 2 = 30 twips above the buttons, which centres them in the strip.
    const int top = twipsToPixels((kButtonStripHeight - kButtonHeight) / 2);
    cmdExecute_->setGeometry(twipsToPixels(kExecuteLeft), top, twipsToPixels(2000), twipsToPixels(kButtonHeight));
    cmdCancel_->setGeometry(twipsToPixels(kExecuteLeft + 2000 + kButtonGap), top, twipsToPixels(2000),
                            twipsToPixels(kButtonHeight));

    connect(cboReBuild_, &QComboBox::currentIndexChanged, this,
            [this] { cmdExecute_->setEnabled(!chosenItem().isEmpty()); });
    // execute lets some exceptions through, so the press runs it inside RunReportingFailure rather
    // than straight from the signal.
    connect(cmdExecute_, &QPushButton::clicked, this, [this] { RunReportingFailure([this] { execute(); }); });
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);

    resize(twipsToPixels(7000), twipsToPixels(3600));
    loadList();
}

void frmReBuild_A_Worksheet::loadList() {
    cboReBuild_->clear();
    cmdExecute_->setEnabled(false);
    cboReBuild_->addItems(RebuildEntries());
    // Filling an empty combo box makes Qt select entry 0, which can enable Execute through the
    // signal. Going to -1 signals again, chosenItem returns empty and Execute is disabled, so this
    // step must stay after addItems.
    cboReBuild_->setCurrentIndex(-1);
}

// A text that is not in the list gives -1 from findText, which clears the choice and so disables
// Execute.
void frmReBuild_A_Worksheet::choose(const QString& entry) { cboReBuild_->setCurrentIndex(cboReBuild_->findText(entry)); }

QString frmReBuild_A_Worksheet::chosenItem() const {
    if (cboReBuild_->currentIndex() < 0) return {};
    return ItemOfRebuildEntry(cboReBuild_->currentText());
}

void frmReBuild_A_Worksheet::execute() {
    const QString item = chosenItem();
    if (item.isEmpty()) return;
    // isHidden asks for the frame's own state, not whether it is on screen, so the two steps also
    // work while the dialog itself is not shown. isVisible would be false then, and a second press
    // would count as a first.
    if (fraConfirm_->isHidden()) {
        services().ui->beep();
        // Locked so that the worksheet rebuilt is the one chosen when the confirmation was asked
        // for.
        cboReBuild_->setEnabled(false);
        fraConfirm_->show();
        // Execute may hold the focus from the first press; moving it to Cancel keeps a repeated
        // space key from confirming.
        cmdCancel_->setFocus();
        return;
    }
    // Hidden before the attempt, so that the next press asks for confirmation again whatever the
    // outcome of this one.
    fraConfirm_->hide();

    QString why;
    bool rebuilt = false, diskRefused = false;
    try {
        rebuilt = RebuildWorksheet(item, &why, &diskRefused);
    } catch (const std::exception& e) {
        // True ends the attempt here; otherwise the bare throw passes the same exception on to the
        // caller with its type kept.
        if (TellIfHeldFile(e)) return;
        throw;
    }
    // A refusal by the disk also leaves rebuilt false, so it has to be tested ahead of the general
    // failure below.
    if (!rebuilt && diskRefused) {
        // No other program shares the blame, and starting again mends nothing: what does is said.
        LogMessage(QStringLiteral("Worksheet %1 could not be rebuilt; %2.  %3")
                       .arg(item, ReportLeftText(QStringLiteral("unchanged")), why),
                   mb::Critical, QStringLiteral("Error: Worksheet Not Rebuilt"));
        return;
    }
    if (!rebuilt) {
        // Nothing was dropped: the old table stands, and a further press tries again.
        QString text = QStringLiteral("Unable to drop worksheet ") + item +
                       QStringLiteral(".  Please restart Brevane 2088 and try to rebuild this worksheet again.");
        if (!why.isEmpty()) text += QStringLiteral("\n\n") + why;
        LogMessage(text, mb::Critical, QStringLiteral("Sharing Violation"));
        return;
    }
    // The provider type lives in S Part I: read it from the new table.
    if (item.compare(QLatin1String("Sp1"), Qt::CaseInsensitive) == 0) LoadProviderType();
    LogMessage(QStringLiteral("Worksheet '") + item + QStringLiteral("' has been successfully rebuilt."),
               mb::Exclamation, QStringLiteral("Worksheet Rebuilt"));
    // The focus leaves Execute before loadList disables it; Qt would otherwise move the focus on
    // by itself.
    cmdCancel_->setFocus();
    cboReBuild_->setEnabled(true);
    loadList();
}

void frmReBuild_A_Worksheet::layoutButtons() {
    if (isMinimized()) return;
    // The two buttons share the width evenly. At 7000 twips, 3500 - 200 - 240 = 3060: Execute runs
    // from 240 to 3300 and Cancel from 3700 to 6760, leaving 240 at the right as at the left. The
    // 200 is half of kButtonGap and must change with it.
    const double buttonWidth = pixelsToTwips(this->width()) / 2 - 200 - kExecuteLeft;
    // At 880 twips or less no width is left, and the buttons keep their last geometry.
    if (buttonWidth <= 0) return;
    const QRect e = cmdExecute_->geometry();
    cmdExecute_->setGeometry(twipsToPixels(kExecuteLeft), e.y(), twipsToPixels(buttonWidth), e.height());
    cmdCancel_->setGeometry(twipsToPixels(kExecuteLeft + buttonWidth + kButtonGap), e.y(),
                            twipsToPixels(buttonWidth), e.height());
}

void frmReBuild_A_Worksheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutButtons();
}

// Replaces the provisional widths of 2000 twips from the constructor when the dialog opens, even
// if no resize comes with it.
void frmReBuild_A_Worksheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    layoutButtons();
}

}  // namespace brevane
