#include "shell/windows/crf_edit_key_dialog.h"
#include "shell/windows/create_new_crf_dialog.h"
#include "shell_fixture.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>

namespace brevane::test {
namespace {

class DialogSizes : public ShellTest {
protected:
    ServicesScope scope;
};

// The character of the entry that shows at the right edge of the box when it shows the
// entry's start; the entry's length when the whole entry shows.
int lastShownCharacter(QLineEdit* box) {
    box->home(false);
    return box->cursorPositionAt(QPoint(box->width() - 3, box->height() / 2));
}

TEST_F(DialogSizes, NewReportAndProviderDialogsShowTheirCaptionAndTheLongestName) {
    frmCreateNewCRF create;
    frmCRFEditKey provider;
    // Facility names of the longest length allowed, 36 characters.
    const QStringList names = {QStringLiteral("WESTMORELAND MEMORIAL WORKS REHAB MW"), QString(36, QLatin1Char('W')),
                               QStringLiteral("Mercy Outpatient Rehabilitation Ctr.")};
    for (QDialog* d : {static_cast<QDialog*>(&create), static_cast<QDialog*>(&provider)}) {
        d->show();
        QCoreApplication::processEvents();
        // The caption in a bold title face, with room beside it for the title bar's buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GE(d->frameGeometry().width(), QFontMetrics(bold).horizontalAdvance(d->windowTitle()) + 100)
            << d->windowTitle().toStdString();
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("txtFacilityName"));
        ASSERT_NE(name, nullptr);
        for (const QString& n : names) {
            ASSERT_EQ(n.size(), 36);
            name->setText(n);
            EXPECT_EQ(lastShownCharacter(name), 36) << n.toStdString();
        }
        d->hide();
    }
}

}  // namespace
}  // namespace brevane::test
