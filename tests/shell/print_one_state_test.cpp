// A print is of one state of the report: another program, in a process of its own, commits
// changes while a print reads the report, and every road of the print shows the report as it
// stood when the print began, the provider's name on its pages included; the next print shows the
// changes, the identity another program changed among them.

#include "core/catalogue.h"
#include "core/long_operation.h"
#include "core/print/print_engine.h"
#include "editchecks/report.h"
#include "shell/print_all.h"
#include "shell/report_file.h"
#include "shell_fixture.h"
#include "support/fixtures.h"
#include "support/other_program.h"
#include "support/recorders.h"

#include <QFile>
#include <QScopeGuard>

#include <functional>

namespace brevane::test {
namespace {

class PrintOneState : public ShellTest {};

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("no file");
}

// The selection entry of a worksheet.
QString entryOf(const QString& item) {
    for (const QString& entry : PrintSelectionEntries())
        if (ItemOfSelectionEntry(entry) == item) return entry;
    ADD_FAILURE() << "no entry for " << item.toStdString();
    return {};
}

TEST_F(PrintOneState, AnotherProgramsCommitsDuringAPrintWaitAndTheNextPrintShowsThem) {
    ServicesScope scope;
    QTemporaryDir dir;
    const QString report = CopyOfCheckedReport(dir.path());
    ASSERT_EQ(OpenReportFile(report, QStringLiteral("Brevane")).kind, OpenResult::Opened);
    PrinterScope printer(std::make_shared<RecordingPrinter>());
    OtherProgram other(report);
    // It waits for the file as long as a print could take, and longer.
    other.ok(QStringLiteral(".wait 60000"));

    struct Road {
        const char* name;
        std::function<void()> print;
        QStringList files;
    };
    const Road roads[] = {
        {"Print Entire CRF", [] { ASSERT_TRUE(PrintEntireCrf(0)); }, {QStringLiteral("12-3456.PRT")}},
        {"Print Select Worksheets",
         [] { PrintSelectedWorksheets({entryOf("A"), entryOf("B"), entryOf("B1")}); },
         {QStringLiteral("A.prt"), QStringLiteral("B.prt"), QStringLiteral("B1.prt")}},
        {"a worksheet's own print", [] { WorksheetCatalogue::instance().find(QStringLiteral("B"))->print(0); },
         {QStringLiteral("B.prt")}},
    };
    int changed = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        const auto printed = [&] {
            road.print();
            QList<QByteArray> out;
            for (const QString& f : road.files) out << bytesOf(dir.filePath(f));
            return out;
        };
        const QList<QByteArray> before = printed();
        const QString name = QStringLiteral("Harbor %1").arg(++changed);

        // Once the print is writing its file, at its first moment for the windows there, the other
        // program commits one change after another: a cost center's line and the TOTAL of B and of
        // B-1 together, and the provider's name.
        QStringList commits;
        for (int i = 0; i < 4; ++i)
            commits << QStringLiteral("UPDATE B SET NetExpenses = NetExpenses + 1000 WHERE LineNum IN (1, 66)")
                    << QStringLiteral("UPDATE B1 SET CC_100 = coalesce(CC_100, 0) + 7 WHERE LineNum IN (4, 66)")
                    << QStringLiteral("UPDATE Master SET ProviderName = '%1'").arg(name);
        bool sent = false;
        QStringList unwaited;
        SetProgramYield([&] {
            if (sent || !PrintFileIsOpen(1)) return;
            sent = true;
            // A change that does not wait at all is refused: the print holds its read.
            other.ok(QStringLiteral(".wait 0"));
            unwaited = other.run(QStringLiteral("UPDATE B SET NetExpenses = NetExpenses + 1 WHERE LineNum = 1"));
            other.ok(QStringLiteral(".wait 60000"));
            for (const QString& c : commits) other.send(c);
        });
        const auto noYield = qScopeGuard([] { SetProgramYield({}); });
        const QList<QByteArray> during = printed();
        ASSERT_TRUE(sent);
        EXPECT_TRUE(unwaited.value(unwaited.size() - 1).startsWith(QStringLiteral("error 5 "))) << unwaited.join(' ').toStdString();
        for (const QString& c : commits) {
            const QStringList answer = other.answer();
            EXPECT_EQ(answer.value(answer.size() - 1), QStringLiteral("ok")) << c.toStdString();
        }
        EXPECT_EQ(during, before);
        EXPECT_EQ(other.value(QStringLiteral("SELECT ProviderName FROM Master")), name);

        const QList<QByteArray> after = printed();
        for (qsizetype f = 0; f < after.size(); ++f) {
            SCOPED_TRACE(road.files[f].toStdString());
            EXPECT_NE(after[f], before[f]);
            // Every page header names the provider in capitals.
            EXPECT_TRUE(after[f].contains(name.toUpper().toLatin1()));
            EXPECT_FALSE(before[f].contains(name.toUpper().toLatin1()));
        }
    }
    EXPECT_TRUE(scope.user->boxes.empty());
    CloseReportFile();
}

}  // namespace
}  // namespace brevane::test
