#include "import/windows/import_worksheets_window.h"

#include "core/failure_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/windows/check_list.h"
#include "core/windows/form_widgets.h"
#include "core/windows/hourglass.h"
#include "core/windows/twips.h"
#include "core/working_state.h"
#include "import/import_copy.h"
#include "import/import_run.h"
#include "import/windows/import_mdi_window.h"
#include "import/windows/import_map_window.h"
#include "import/windows/import_wizard.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <optional>

namespace brevane {

namespace {

// A worksheet the import does not copy says so in the list: the preparer who marks it learns
// from the log which of the other file's rows to enter again.
QString listEntry(const QString& item) {
    return ImportCopiesNothing(item) ? item + QStringLiteral(" - not imported, rows logged") : item;
}

}  // namespace

frmImportWkshts::frmImportWkshts(QWidget* parent) : WorksheetChoiceWindow(QStringLiteral("import"), parent) {
    setObjectName(QStringLiteral("frmImportWkshts"));
    setWindowTitle(QStringLiteral("Select Worksheets To Be Imported"));
    setFixedSize(twipsToPixels(7620), twipsToPixels(5175));
    const auto& s = ws();

    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setWordWrap(true);
    label1_->setText(
        QStringList{QStringLiteral("Worksheets in the import CRF:"), QStringLiteral("(\"%1\")").arg(s.ImportPath),
                    QStringLiteral("that are also in the current CRF"), QStringLiteral("(\"%1\")").arg(s.CrfPath)}
            .join(QLatin1Char('\n')));
    placeTwips(label1_, 120, 420, 7380, 1080);

    QLabel* label2 = boldLabel(QStringLiteral("Select the worksheets to be imported"), "Label2", this);
    label2->setAlignment(Qt::AlignCenter);
    placeTwips(label2, 120, 1560, 7380, 300);

    list()->setSortingEnabled(true);
    placeChoice(1800, 1920, 3975, 3045, 2760);

    cmdNext_ = boldButton(QStringLiteral("&Next"), "cmdNext", this, QStringLiteral("Proceed with the import"));
    placeTwips(cmdNext_, 6360, 0, 1215, 375);
    connect(cmdNext_, &QPushButton::clicked, this, [this] { next(); });

    if (s.ImportDatabase && s.isOpen()) {
        QStringList entries;
        for (const QString& item : WorksheetsLiveInBoth(ws().db(), *s.ImportDatabase)) entries << listEntry(item);
        list()->fill(entries);
    }
}

QStringList frmImportWkshts::checkedItems() const {
    QStringList items;
    for (const QString& entry : checkedEntries()) items << entry.section(QLatin1Char(' '), 0, 0);
    return items;
}

void frmImportWkshts::next() {
    frmImportMDI* container = frmImportMDI::existing();
    if (!container) return;
    // The normal pointer comes back however this ends, before any box is shown.
    std::optional<Hourglass> hourglass(std::in_place);
    // The mapping is built once per wizard: a step 2 already loaded keeps the preparer's changes.
    frmImportMap* map = container->findChild<frmImportMap*>();
    QMdiSubWindow* sub = nullptr;
    if (map) {
        sub = qobject_cast<QMdiSubWindow*>(map->parentWidget());
    } else {
        try {
            map = new frmImportMap;
        } catch (const std::exception& e) {
            // The other file could not be read (a drive gone, a file changed since it was
            // chosen), or another program holds it or the report, which is said as held:
            // step 1 stays, and the preparer may close the wizard or try again.
            hourglass.reset();
            TellFailure(e, [](const QString& why) {
                LogMessage(QStringLiteral("The CRF being imported could not be read.  ") + why, mb::Critical,
                           QStringLiteral("Invalid CRF"));
            });
            return;
        }
        map->setAttribute(Qt::WA_DeleteOnClose);
        map->setWindowIcon(windowIcon());
        sub = container->showChild(map);
    }
    if (sub) {
        sub->showNormal();
        const QSize area = container->area()->viewport()->size();
        sub->move(std::max(0, area.width() - sub->width() - 1), std::max(0, area.height() - sub->height() - 1));
        container->area()->setActiveSubWindow(sub);
    }
    map->setFocus();
}

void frmImportWkshts::closeEvent(QCloseEvent* event) {
    if (!ImportWizardWindowMayClose(this)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace brevane
