/*
 * Shows the worksheets that are live in both the open report and the import file, takes the
 * preparer's ticks, and leads on to the cost center mapping. The constructor reads both files
 * once, so the list is fixed for the life of the window. The ticks are held in the list widget
 * alone: the buttons and setChecked change them, and checkedEntries reads them back. Next opens
 * the mapping window in the same container, or brings an existing one forward; no worksheet is
 * copied here.
 */
#include "import/windows/frmImportWkshts.h"

#include "core/failure_text.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/working_state.h"
#include "core/windows/twips.h"
#include "import/import_run.h"
#include "import/windows/frmImportMap.h"
#include "import/windows/import_wizard.h"
#include "shell/windows/frmImportMDI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

namespace brevane {

namespace {

void placeTwips(QWidget* w, double left, double top, double width, double height) {
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QPushButton* boldButton(const QString& text, const char* name, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

}  // namespace

frmImportWkshts::frmImportWkshts(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmImportWkshts"));
    setWindowTitle(QStringLiteral("Select Worksheets To Be Imported"));
    // The children are placed at fixed positions with no layout, so the window must not change
    // size: Next ends at 6360 + 1215 = 7575 of the 7620 twips.
    setFixedSize(twipsToPixels(7620), twipsToPixels(5175));
    const auto& s = ws();

    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setAlignment(Qt::AlignCenter);
    label1_->setWordWrap(true);
    // Each path is put in by an arg() of its own string, so a "%1" inside a path is not taken for
    // a place to fill.
    label1_->setText(
        QStringList{QStringLiteral("Worksheets in the import CRF:"), QStringLiteral("(\"%1\")").arg(s.ImportPath),
                    QStringLiteral("that are also in the current CRF"), QStringLiteral("(\"%1\")").arg(s.CrfPath)}
            .join(QLatin1Char('\n')));
    placeTwips(label1_, 120, 420, 7380, 1080);

    auto* label2 = new QLabel(QStringLiteral("Select the worksheets to be imported"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setAlignment(Qt::AlignCenter);
    QFont lf = label2->font();
    lf.setBold(true);
    label2->setFont(lf);
    placeTwips(label2, 120, 1560, 7380, 300);

    lbWorksheets_ = new QListWidget(this);
    lbWorksheets_->setObjectName(QStringLiteral("lbWorksheets"));
    // Items are kept sorted by their text as they are added, so a row number means a place in that
    // order, not the order of arrival.
    lbWorksheets_->setSortingEnabled(true);
    placeTwips(lbWorksheets_, 1800, 1920, 3975, 3045);

    cmdNext_ = boldButton(QStringLiteral("&Next"), "cmdNext", QStringLiteral("Proceed with the import"), this);
    placeTwips(cmdNext_, 6360, 0, 1215, 375);
    cmdSelectAll_ = boldButton(QStringLiteral("&Select All"), "cmdSelectAll",
                               QStringLiteral("Mark all worksheets for import"), this);
    placeTwips(cmdSelectAll_, 480, 2760, 1000, 375);
    cmdClearAll_ =
        boldButton(QStringLiteral("&Clear All"), "cmdClearAll", QStringLiteral("Mark no worksheets for import"), this);
    placeTwips(cmdClearAll_, 6120, 2760, 1000, 375);

    connect(cmdNext_, &QPushButton::clicked, this, [this] { next(); });
    connect(cmdSelectAll_, &QPushButton::clicked, this, [this] { selectAll(); });
    connect(cmdClearAll_, &QPushButton::clicked, this, [this] { clearAll(); });

    if (s.ImportDatabase && s.isOpen())
        for (const QString& item : WorksheetsLiveInBoth(ws().db(), *s.ImportDatabase)) {
            auto* entry = new QListWidgetItem(item, lbWorksheets_);
            entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // Qt draws a check box only once a check state is set; the checkable flag alone shows
            // none.
            entry->setCheckState(Qt::Unchecked);
        }
}

QStringList frmImportWkshts::entries() const {
    QStringList out;
    for (int i = 0; i < lbWorksheets_->count(); ++i) out << lbWorksheets_->item(i)->text();
    return out;
}

// The tick counts, not the highlight: a row that is selected but unticked is left out.
QStringList frmImportWkshts::checkedEntries() const {
    QStringList out;
    for (int i = 0; i < lbWorksheets_->count(); ++i)
        if (lbWorksheets_->item(i)->checkState() == Qt::Checked) out << lbWorksheets_->item(i)->text();
    return out;
}

// item() gives null for a row outside the list, so such a row is ignored.
void frmImportWkshts::setChecked(int row, bool on) {
    if (QListWidgetItem* item = lbWorksheets_->item(row)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void frmImportWkshts::markAll(bool on) {
    for (int i = 0; i < lbWorksheets_->count(); ++i) setChecked(i, on);
    if (lbWorksheets_->count() > 0) lbWorksheets_->setCurrentRow(0);
}

void frmImportWkshts::selectAll() {
    markAll(true);
}
void frmImportWkshts::clearAll() {
    markAll(false);
}

void frmImportWkshts::next() {
    frmImportMDI* container = frmImportMDI::existing();
    if (!container) return;
    // Override cursors stack, so each way out below this line has to restore this one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The mapping is built once per wizard: a step 2 already loaded keeps the preparer's changes.
    frmImportMap* map = container->findChild<frmImportMap*>();
    // Stays null when the map's parent is no MDI subwindow; the placing below is then skipped.
    QMdiSubWindow* sub = nullptr;
    if (map) {
        sub = qobject_cast<QMdiSubWindow*>(map->parentWidget());
    } else {
        try {
            map = new frmImportMap;
        } catch (const std::exception& e) {
            // The other file could not be read (a drive gone, a file changed since it was
            // chosen): step 1 stays, and the preparer may close the wizard or try again.
            QApplication::restoreOverrideCursor();
            LogMessage(QStringLiteral("The CRF being imported could not be read.  ") + PlainFailureText(e),
                       mb::Critical, QStringLiteral("Invalid CRF"));
            return;
        }
        // Closing the mapping window destroys it and its choices, so a later Next finds none and
        // builds a new one.
        map->setAttribute(Qt::WA_DeleteOnClose);
        map->setWindowIcon(windowIcon());
        sub = container->showChild(map);
    }
    if (sub) {
        sub->showNormal();
        const QSize area = container->area()->viewport()->size();
        // Bottom right corner, one pixel in: a 600 by 500 window in a 1000 by 700 area goes to
        // 399, 199. In a smaller area the 0 keeps its top left corner in view. The size is read
        // after showNormal, since a minimized window has another.
        sub->move(std::max(0, area.width() - sub->width() - 1), std::max(0, area.height() - sub->height() - 1));
        container->area()->setActiveSubWindow(sub);
    }
    map->setFocus();
    QApplication::restoreOverrideCursor();
}

void frmImportWkshts::closeEvent(QCloseEvent* event) {
    if (!ImportWizardWindowMayClose(this)) {
        // The base class would accept the event, so a refused close must return before reaching
        // it.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace brevane
