/*
 * Shows the drives found, copies a build's two files to the one picked and reports what went
 * wrong. showFor makes the dialog, loads the drives, sets the two paths and shows it; the Ok
 * button then leads through cmdProcess_Click to copyPair, which writes each file under a partial
 * name and commits both together. volumes_ and OptDrive_ are matched by position, so button i
 * stands for volume i. Copy failures travel back as text, empty meaning success, until copyPair
 * turns them into a message and a false result.
 */
#include "ecr/windows/copy_to_disk_dialog.h"

#include "core/failure_text.h"
#include "core/long_operation.h"
#include "core/print/print_engine.h"
#include "core/ports.h"
#include "core/windows/form_widgets.h"
#include "core/windows/twips.h"
#include "core/working_state.h"
#include "ecr/ecr_build.h"
#include "ecr/ecr_pair.h"
#include "ecr/ecr_recovery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>

#include <cerrno>
#include <memory>
#include <utility>

namespace brevane {

namespace {

// The text ends in a blank because FormSetup appends the folder straight after it.
const char* const kLocationText =
    "Or If you do not have a removable drive then either burn a CD or use a FLASH drive.  The CM and PI files (2088 "
    "ECR file names) must be submitted and they are located at ";

QFont arial(double points, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace

frmCopy2Floppy::frmCopy2Floppy(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCopy2Floppy"));
    setWindowTitle(QStringLiteral("Select a drive to copy the ECR and PI files to."));
    setModal(false);
    // Dark blue, with white texts; the buttons keep the desktop's colours.
    QPalette blue = palette();
    blue.setColor(QPalette::Window, QColor(0, 0, 128));
    blue.setColor(QPalette::WindowText, Qt::white);
    setPalette(blue);
    setAutoFillBackground(true);
    // A hidden widget gets its resize event only when it is shown, so resizeEvent finds the child
    // widgets made below already in place.
    resize(twipsToPixels(10635), twipsToPixels(4485));
    setMinimumSize(twipsToPixelsAtLeast(2000), twipsToPixelsAtLeast(3000));

    tbCopy_ = new QLabel(QStringLiteral("Select a drive to copy the ECR and PI files to."), this);
    tbCopy_->setObjectName(QStringLiteral("tbCopy"));
    tbCopy_->setAlignment(Qt::AlignCenter);
    tbCopy_->setFont(arial(14.25, true));

    frmDrive_ = new QGroupBox(this);
    frmDrive_->setObjectName(QStringLiteral("frmDrive"));
    // The tops are 240, 640 and 1040 twips, so the last button ends at 1370, just inside the 1380
    // that resizeEvent gives the frame. A fourth button would need a taller frame and a higher
    // limit in loadDrives.
    for (int i = 1; i <= 3; ++i) {
        // The letters A to C stand only until loadDrives puts in the volume names. The ampersand
        // makes the character after it the shortcut key.
        auto* b = new QRadioButton(QStringLiteral("Copy To The &%1 Drive").arg(QChar(QLatin1Char('A' + i - 1))), frmDrive_);
        b->setObjectName(QStringLiteral("OptDrive%1").arg(i));
        b->setFont(arial(9.75, true));
        placeTwips(b, 240, 240 + (i - 1) * 400, 6600, 330);
        OptDrive_.push_back(b);
    }

    tbLocation_ = new QLabel(QString::fromLatin1(kLocationText), this);
    tbLocation_->setObjectName(QStringLiteral("tbLocation"));
    tbLocation_->setAlignment(Qt::AlignCenter);
    tbLocation_->setWordWrap(true);
    tbLocation_->setFont(arial(11.25, true));

    cmdProcess_ = new QPushButton(QStringLiteral("&Ok"), this);
    cmdProcess_->setObjectName(QStringLiteral("cmdProcess"));
    cmdProcess_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {cmdProcess_, cmdCancel_}) b->setPalette(QApplication::palette());

    connect(cmdProcess_, &QPushButton::clicked, this, [this] { cmdProcess_Click(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

// Everything is placed from the present size, in twips. At the opening height of 4485 the location
// text is 4485 - 2220 - 840 = 1425 high and ends at 3645, which leaves 120 above the buttons at
// 3765.
void frmCopy2Floppy::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const double w = pixelsToTwips(width());
    const double h = pixelsToTwips(height());
    placeTwips(tbCopy_, 0, 120, w, 495);
    placeTwips(frmDrive_, (w - 7200) / 2, 720, 7200, 1380);
    placeTwips(tbLocation_, 240, 2220, w - 480, h - 2220 - 840);
    placeTwips(cmdProcess_, 240, h - 720, 1455, 495);
    placeTwips(cmdCancel_, w - 240 - 1455, h - 720, 1455, 495);
}

bool frmCopy2Floppy::loadDrives() {
    volumes_ = removableVolumes()->list();
    // There are three buttons, so later volumes are dropped; the order of the list decides which
    // ones stay.
    if (volumes_.size() > 3) volumes_.resize(3);
    for (size_t i = 0; i < OptDrive_.size(); ++i) {
        QRadioButton* b = OptDrive_[i];
        if (i < volumes_.size()) {
            b->setText(QStringLiteral("Copy To The &") + volumes_[i].name + QStringLiteral(" Drive"));
        } else {
            // A button without a volume is hidden as well as disabled, and cmdProcess_Click passes
            // over hidden buttons.
            b->setEnabled(false);
            b->setVisible(false);
        }
    }
    if (ws().DebugMode) cmdCancel_->setDefault(true);
    if (volumes_.empty()) {
        // With nothing to copy to, Enter must not land on the disabled Ok button, so Cancel
        // becomes the default.
        cmdCancel_->setDefault(true);
        cmdProcess_->setEnabled(false);
    }
    setWindowTitle(QStringLiteral("Copy ECR and PI to removable drive"));
    if (parentWidget()) setWindowIcon(parentWidget()->windowIcon());
    return !volumes_.empty();
}

void frmCopy2Floppy::FormSetup(const QString& ecrPath, const QString& piPath) {
    ecrPath_ = ecrPath;
    piPath_ = piPath;
    // Only the print-image file's folder is named; the ECR file is taken to lie beside it.
    QString folder = QDir::toNativeSeparators(QFileInfo(piPath).absolutePath());
    // A drive's root already ends in a separator, while other folders do not.
    if (!folder.endsWith(QDir::separator())) folder += QDir::separator();
    tbLocation_->setText(QString::fromLatin1(kLocationText) + folder);
}

QString frmCopy2Floppy::locationText() const { return tbLocation_->text(); }

// The dialog deletes itself when it closes, so the caller must neither delete the returned pointer
// nor use it after that.
frmCopy2Floppy* frmCopy2Floppy::showFor(const QString& ecrPath, const QString& piPath, QWidget* parent) {
    auto* d = new frmCopy2Floppy(parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    const bool drives = d->loadDrives();
    d->FormSetup(ecrPath, piPath);
    d->show();
    if (!drives)
        services().ui->messageBox(
            QStringLiteral("You do not have any removable drives. Please follow the instructions on the next screen "
                           "and copy the files as directed and either burn a CD or insert a flash drive."),
            mb::Information, QStringLiteral("CMS Delivery Problem"));
    return d;
}

namespace {

// Copies the file's bytes into the file at target (made already) and gives it the source's
// last-write time: the copies carry the creation minute, as the built files do. Empty when
// done, else what failed, in the system's words or WriteFailureText's.
QString copyFailure(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return in.errorString();
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return FileWriteFailureText(out, errno);
    // Blocks of 1 << 20 = 1,048,576 bytes keep a large file from being held whole in memory.
    while (!in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        // An empty block counts as a failure only when the device also reports an error.
        if (block.isEmpty() && in.error() != QFileDevice::NoError) return in.errorString();
        if (out.write(block) != block.size()) {
            // errno is saved at once, because a later call could overwrite it before the text is
            // made.
            const int error = errno;
            return FileWriteFailureText(out, error);
        }
    }
    // QFile buffers what it is given, so a full or missing drive may show only when the buffer is
    // flushed.
    if (!out.flush()) {
        const int error = errno;
        return FileWriteFailureText(out, error);
    }
    // Flushed: the copy is synced through the pair's own handle of it before it takes its name.
    out.close();
    // The time is set after closing, since a later write to the file would move it on again.
    StampFileTime(target, QFileInfo(source).lastModified());
    return {};
}

// The same, with what the preparer does about a failure.
QString copyInto(const QString& source, const QString& target) {
    const QString failure = copyFailure(source, target);
    // An empty text passes through unchanged, so success still reads as empty to copyPair.
    return failure.isEmpty() ? failure : failure + QStringLiteral(".  ") + WriteFailureStepFor(failure);
}

}  // namespace

bool frmCopy2Floppy::copyPair(const QString& root) {
    const QString ecrDest = QDir(root).filePath(QFileInfo(ecrPath_).fileName());
    const QString piDest = QDir(root).filePath(QFileInfo(piPath_).fileName());
    // Returns false in each case, so that a failing step can report and leave copyPair in one
    // statement.
    auto report = [](const QString& source, const QString& dest, const QString& error) {
        services().ui->messageBox(QStringLiteral("The following error occurred while coping %1 to %2.\n\n   %3")
                                      .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(dest), error),
                                  mb::Critical, QStringLiteral("Copy Error"));
        return false;
    };
    // A copy a pulled drive cut short is finished or undone first; should this one be cut
    // short, the program looks at the drive again when it next starts or opens a report.
    RecoverEcrPairs(root);
    RememberEcrDrive(root);
    // The two files on the drive go together: one question for the pair.
    QStringList present;
    // Looked at only after the recovery above, which may change what is on the drive.
    for (const QString& dest : {ecrDest, piDest})
        if (QFileInfo::exists(dest)) present << QFileInfo(dest).fileName();
    if (!present.isEmpty()) {
        const QString held = present.size() == 1 ? QStringLiteral("a file named ") + present[0]
                                                 : QStringLiteral("files named %1 and %2").arg(present[0], present[1]);
        if (services().ui->messageBox(QStringLiteral("The drive already holds %1.  Replace the pair on the drive with "
                                                     "the ECR file and the print-image file of this build?")
                                          .arg(held),
                                      mb::YesNo | mb::Question | mb::DefaultButton2,
                                      QStringLiteral("Copy ECR and PI to removable drive")) != mb::Yes)
            return false;
    }
    // Both copies are made under names of their own and take their names together, so that a
    // failure leaves the drive's earlier pair as it was.
    std::unique_ptr<EcrPairFiles> pair;
    try {
        // The object is held outside the try block because both copies and the commit below still
        // need it.
        pair = std::make_unique<EcrPairFiles>(ecrDest, piDest);
    } catch (const std::exception& e) {
        return report(ecrPath_, ecrDest, QString::fromUtf8(e.what()));
    }
    // A failure in either copy returns before commit, so the final names are not yet touched.
    if (const QString error = copyInto(ecrPath_, pair->ecrPartial()); !error.isEmpty())
        return report(ecrPath_, ecrDest, error);
    if (const QString error = copyInto(piPath_, pair->piPartial()); !error.isEmpty())
        return report(piPath_, piDest, error);
    try {
        pair->commit();
    } catch (const std::exception& e) {
        return report(ecrPath_, ecrDest, QString::fromUtf8(e.what()));
    }
    // Success is claimed only once both files can be seen under their final names.
    for (const auto& [source, dest] : {std::pair{ecrPath_, ecrDest}, std::pair{piPath_, piDest}})
        if (!QFileInfo::exists(dest)) return report(source, dest, QStringLiteral("The copy is not on the drive."));
    return true;
}

void frmCopy2Floppy::cmdProcess_Click() {
    // Without a print-image path there is no pair to copy, so Ok merely closes the dialog.
    if (piPath_.isEmpty()) {
        close();
        return;
    }
    // The copy holds the windows as every long operation does.
    const LongOperation copying;
    for (size_t i = 0; i < OptDrive_.size() && i < volumes_.size(); ++i) {
        QRadioButton* b = OptDrive_[i];
        // isVisibleTo asks whether the button itself was hidden, whatever the state of the dialog
        // on the screen.
        if (!b->isVisibleTo(this) || !b->isChecked()) continue;
        // After a failure or a No to replacing, the dialog stays open so that the preparer can try
        // again or pick another drive.
        if (copyPair(volumes_[i].rootPath)) close();
        return;
    }
    close();
}

void frmCopy2Floppy::cmdCancel_Click() { close(); }

}  // namespace brevane
