/*
 * Runs the copy dialog against folders that stand in for removable drives and checks which files
 * land there, which messages appear and whether the dialog stays open. The fixture swaps the
 * program's volume source for a fake, writes a small ECR and print-image pair into a temporary
 * folder, and opens the dialog on that pair. Tests add their volumes before opening the dialog,
 * choose a drive button and press OK, either by a mouse click or by calling the handler. Message
 * boxes are answered from a list set beforehand and recorded in order, so a test can check both
 * the wording and how many were shown.
 */
#include "core/working_state.h"
#include "ecr/ecr_build.h"
#include "ecr/windows/copy_to_disk_dialog.h"
#include "support/files.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace brevane::test {

namespace {

// Hands out a copy of a public list, so a test can change the drives through the fixture's own
// pointer after the fake has been installed.
class FakeVolumes : public RemovableVolumes {
public:
    std::vector<RemovableVolume> list() override { return volumes; }
    std::vector<RemovableVolume> volumes;
};

class CopyDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The working state is shared by the whole process. Resetting it here and in TearDown
        // keeps a setting such as DebugMode from reaching the next test.
        ws() = WorkingState{};
        // Saved before the next line overwrites the shared source, because TearDown needs the
        // original to put back.
        previous_ = removableVolumes();
        removableVolumes() = fake;
        QDir(dir.path()).mkpath("ECR");
        writeFileBytes(ecr(), "ecr records\r\n");
        writeFileBytes(pi(), "print image\r\n");
    }
    void TearDown() override {
        removableVolumes() = previous_;
        ws() = WorkingState{};
    }
    QString ecr() const { return dir.filePath("ECR/CM123456.05A"); }
    QString pi() const { return dir.filePath("ECR/PI123456.05A"); }
    // A volume whose root is a folder of the test.
    QString volume(const QString& name) {
        QDir(dir.path()).mkpath(name);
        // The order of these calls decides the button numbers, which count from 1: the first
        // volume added gets driveButton(1).
        fake->volumes.push_back({name, dir.filePath(name)});
        return dir.filePath(name);
    }
    frmCopy2Floppy* open() { return frmCopy2Floppy::showFor(ecr(), pi()); }
    // Looks the button up by its Qt object name; findChild gives null when no child has that name.
    QPushButton* button(QWidget* d, const char* name) { return d->findChild<QPushButton*>(name); }

    ServicesScope scope;
    QTemporaryDir dir;
    std::shared_ptr<FakeVolumes> fake = std::make_shared<FakeVolumes>();

private:
    std::shared_ptr<RemovableVolumes> previous_;
};

}  // namespace

TEST_F(CopyDialog, OffersTheRemovableDrivesAndCopiesTheEcrFileThenThePrintImageFile) {
    volume("STICK");
    const QString e = volume("E");
    // A QPointer turns null when its object is destroyed, which lets the end of the test see that
    // the dialog is gone.
    QPointer<frmCopy2Floppy> d = open();
    EXPECT_EQ(d->windowTitle(), "Copy ECR and PI to removable drive");
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(d->driveButton(1)->text(), "Copy To The &STICK Drive");
    EXPECT_EQ(d->driveButton(2)->text(), "Copy To The &E Drive");
    EXPECT_FALSE(d->driveButton(3)->isVisible());
    EXPECT_FALSE(d->driveButton(3)->isEnabled());
    EXPECT_TRUE(button(d, "cmdProcess")->isDefault());
    EXPECT_EQ(d->locationText(),
              "Or If you do not have a removable drive then either burn a CD or use a FLASH drive.  The CM and PI "
              "files (2088 ECR file names) must be submitted and they are located at " +
                  dir.filePath("ECR") + "/");

    // E was added second, so it is button 2. Choosing it rather than the first drive shows that
    // the choice decides the target folder.
    d->driveButton(2)->setChecked(true);
    QTest::mouseClick(button(d, "cmdProcess"), Qt::LeftButton);
    EXPECT_EQ(fileBytes(e + "/CM123456.05A"), "ecr records\r\n");
    EXPECT_EQ(fileBytes(e + "/PI123456.05A"), "print image\r\n");
    EXPECT_EQ(QDir(e).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(scope.user->boxes.empty());
    // Deferred deletion waits for an event loop, and the test runs none. Delivering those events
    // by hand destroys the closed dialog, so the check below can see it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull());
}

TEST_F(CopyDialog, OffersOnlyTheFirstThreeDrives) {
    // Four volumes for three buttons: A, B and C take buttons 1 to 3 in list order.
    for (const char* name : {"A", "B", "C", "D"}) volume(name);
    frmCopy2Floppy* d = open();
    EXPECT_EQ(d->driveButton(3)->text(), "Copy To The &C Drive");
    EXPECT_TRUE(d->driveButton(3)->isVisible());
    d->close();
}

TEST_F(CopyDialog, AFileOfTheSameNameOnTheDriveIsReplacedOnlyWhenThePreparerSaysYes) {
    const QString e = volume("E");
    // Just one of the two names is taken, so the question names that file alone, yet it still asks
    // about replacing the pair.
    writeFileBytes(e + "/CM123456.05A", "last year's\r\n");
    QPointer<frmCopy2Floppy> d = open();
    d->driveButton(1)->setChecked(true);
    scope.user->answers = {mb::No};
    d->cmdProcess_Click();
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt,
              "The drive already holds a file named CM123456.05A.  Replace the pair on the drive with the ECR file "
              "and the print-image file of this build?");
    EXPECT_EQ(scope.user->boxes[0].buttons, mb::YesNo | mb::Question | mb::DefaultButton2);
    EXPECT_EQ(fileBytes(e + "/CM123456.05A"), "last year's\r\n");
    // This name was free on the drive, but No holds back both files.
    EXPECT_FALSE(QFile::exists(e + "/PI123456.05A"));
    EXPECT_TRUE(d->isVisible());

    // The dialog stayed open with its drive still chosen, so a second OK can be answered
    // differently without opening it again.
    scope.user->answers = {mb::Yes};
    d->cmdProcess_Click();
    EXPECT_EQ(fileBytes(e + "/CM123456.05A"), "ecr records\r\n");
    EXPECT_EQ(fileBytes(e + "/PI123456.05A"), "print image\r\n");
    // The dialog is closed but not yet destroyed, as no deferred deletions have been delivered, so
    // it can still be asked.
    EXPECT_FALSE(d->isVisible());
}

TEST_F(CopyDialog, AFailedCopyIsReportedAndThePrintImageFileIsNotTried) {
    // A drive taken out after the dialog listed it: its folder is gone.
    fake->volumes.push_back({"F", dir.filePath("gone")});
    frmCopy2Floppy* d = open();
    d->driveButton(1)->setChecked(true);
    d->cmdProcess_Click();
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    const auto& box = scope.user->boxes[0];
    EXPECT_EQ(box.title, "Copy Error");
    EXPECT_EQ(box.buttons, mb::Critical);
    // Everything up to the point where the system's own reason begins. The size check below makes
    // sure that some reason follows.
    const QString head = "The following error occurred while coping " + ecr() + " to " + dir.filePath("gone") +
                         "/CM123456.05A.\n\n   ";
    EXPECT_TRUE(box.prompt.startsWith(head)) << box.prompt.toStdString();
    EXPECT_GT(box.prompt.size(), head.size());
    // The drive taken out is the cause, and the step is to put it back.
    EXPECT_TRUE(box.prompt.endsWith(": No such file or directory.  Make sure that disk is connected and working, then "
                                    "try again."))
        << box.prompt.toStdString();
    EXPECT_TRUE(d->isVisible());
    d->close();
}

TEST_F(CopyDialog, WithoutARemovableDriveItSaysWhereTheFilesAre) {
    QPointer<frmCopy2Floppy> d = open();
    // Nothing has been clicked yet: opening the dialog is enough to bring up this message.
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt,
              "You do not have any removable drives. Please follow the instructions on the next screen and copy the "
              "files as directed and either burn a CD or insert a flash drive.");
    EXPECT_EQ(scope.user->boxes[0].title, "CMS Delivery Problem");
    EXPECT_EQ(scope.user->boxes[0].buttons, mb::Information);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(button(d, "cmdProcess")->isEnabled());
    EXPECT_TRUE(button(d, "cmdCancel")->isDefault());
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(d->driveButton(i)->isVisible());
    EXPECT_TRUE(d->locationText().endsWith(dir.filePath("ECR") + "/"));
    QTest::mouseClick(button(d, "cmdCancel"), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
}

TEST_F(CopyDialog, OkWithoutADriveChosenCopiesNothingAndDebugModeMakesCancelTheDefault) {
    const QString e = volume("E");
    // Set before the dialog opens, so that it is in force when the default button is looked at.
    ws().DebugMode = true;
    frmCopy2Floppy* d = open();
    EXPECT_TRUE(button(d, "cmdCancel")->isDefault());
    d->cmdProcess_Click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(QDir(e).entryList(QDir::Files).isEmpty());
}

// The copies carry the creation minute that the build gave both files, as the files do.
TEST_F(CopyDialog, TheCopiesKeepTheLastWriteTimeOfTheBuiltFiles) {
    // A time long past cannot be mistaken for the moment of copying, so a copy that took the
    // current time would fail the comparison.
    const QDateTime minute(QDate(2005, 6, 15), QTime(14, 6, 0));
    ASSERT_TRUE(StampFileTime(ecr(), minute));
    ASSERT_TRUE(StampFileTime(pi(), minute));
    const QString e = volume("E");
    frmCopy2Floppy* d = open();
    d->driveButton(1)->setChecked(true);
    d->cmdProcess_Click();
    EXPECT_TRUE(scope.user->boxes.empty());
    EXPECT_EQ(QFileInfo(e + "/CM123456.05A").lastModified(), minute);
    EXPECT_EQ(QFileInfo(e + "/PI123456.05A").lastModified(), minute);
}

// The two files on a drive are replaced together or not at all: one question for the pair,
// and a copy that fails half-way leaves the pair the drive held.
TEST_F(CopyDialog, ThePairOnTheDriveIsReplacedWholeOrNotAtAll) {
    const QString e = volume("E");
    writeFileBytes(e + "/CM123456.05A", "last year's ecr\r\n");
    writeFileBytes(e + "/PI123456.05A", "last year's print\r\n");
    QPointer<frmCopy2Floppy> d = open();
    d->driveButton(1)->setChecked(true);

    scope.user->answers = {mb::No};
    d->cmdProcess_Click();
    ASSERT_EQ(scope.user->boxes.size(), 1u);
    EXPECT_EQ(scope.user->boxes[0].prompt,
              "The drive already holds files named CM123456.05A and PI123456.05A.  Replace the pair on the drive "
              "with the ECR file and the print-image file of this build?");
    EXPECT_EQ(fileBytes(e + "/CM123456.05A"), "last year's ecr\r\n");
    EXPECT_EQ(fileBytes(e + "/PI123456.05A"), "last year's print\r\n");
    EXPECT_TRUE(d->isVisible());

    // The print-image file cannot be read any more: the ECR file may not go alone.
    ASSERT_TRUE(QFile::rename(pi(), pi() + ".gone"));
    scope.user->answers = {mb::Yes};
    d->cmdProcess_Click();
    // Boxes add up over the test: the question answered No, the question answered Yes, then the
    // error, which is therefore at index 2.
    ASSERT_EQ(scope.user->boxes.size(), 3u);
    EXPECT_EQ(scope.user->boxes[2].title, "Copy Error");
    EXPECT_TRUE(scope.user->boxes[2].prompt.startsWith("The following error occurred while coping " + pi() + " to " +
                                                       e + "/PI123456.05A.\n\n   "))
        << scope.user->boxes[2].prompt.toStdString();
    EXPECT_EQ(fileBytes(e + "/CM123456.05A"), "last year's ecr\r\n");
    EXPECT_EQ(fileBytes(e + "/PI123456.05A"), "last year's print\r\n");
    // Hidden files are counted too, so a partial or set-aside file left on the drive would show up
    // as a third entry.
    EXPECT_EQ(QDir(e).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_TRUE(d->isVisible());

    // Yes replaces both; only one question is asked for the pair.
    ASSERT_TRUE(QFile::rename(pi() + ".gone", pi()));
    scope.user->answers = {mb::Yes};
    d->cmdProcess_Click();
    // One more than before: a single question for two taken names, and no error after it.
    ASSERT_EQ(scope.user->boxes.size(), 4u);
    EXPECT_EQ(scope.user->boxes[3].buttons, mb::YesNo | mb::Question | mb::DefaultButton2);
    EXPECT_EQ(fileBytes(e + "/CM123456.05A"), "ecr records\r\n");
    EXPECT_EQ(fileBytes(e + "/PI123456.05A"), "print image\r\n");
    EXPECT_EQ(QDir(e).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_FALSE(d->isVisible());
}

}  // namespace brevane::test
