#include "worksheets/settlement/worksheet_g.h"

#include "core/catalogue.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"

#include <optional>

namespace brevane {

namespace {

const bool registered = WorksheetCatalogue::instance().setCalc(QStringLiteral("G"), CALC_G);

}  // namespace

void CALC_G() {
    auto& d = ws().db();
    db::Transaction tx(d);
    int messages = 0;
    auto missing = [&](const QString& text) {
        LogMessage(text, mb::OkOnly, QString());
        ++messages;
    };
    auto exists = [&](int line) {
        if (d.queryOne(QStringLiteral("SELECT LineNum FROM G WHERE LineNum = ?"), {line})) return true;
        missing(QStringLiteral("CALC_G: No record found with LineNum = %1").arg(line));
        return false;
    };
    auto amount = [&](int line) {
        return exists(line) ? d.scalar(QStringLiteral("SELECT Col_1 FROM G WHERE LineNum = ?"), {line}).toDouble() : 0.0;
    };
    auto write = [&](int line, double v) {
        if (exists(line)) d.exec(QStringLiteral("UPDATE G SET Col_1 = ? WHERE LineNum = ?"), {v, line});
    };
    // The sum of a whole line range with its sub-lines; empty amounts count as 0.
    auto sum = [&](int from, int to) {
        return d.scalar(QStringLiteral("SELECT SUM(Col_1) FROM G WHERE Int(LineNum) BETWEEN ? AND ?"), {from, to})
            .toDouble();
    };

    d.exec(QStringLiteral("UPDATE G SET Col_1 = 0 WHERE LineNum IN (3, 4, 5, 23, 24, 31, 32)"));
    double total = 0;
    if (const auto a = d.queryOne(QStringLiteral("SELECT Total FROM A WHERE LineNum = 65")))
        total = (*a)[0].toDouble();
    else
        missing(QStringLiteral("CALC_G: No A record found with LineNum=65."));

    const double l1 = amount(1), l2 = amount(2);
    const double l3 = l1 - l2;
    write(3, l3);
    write(4, total);
    const double l5 = l3 - total;
    write(5, l5);
    double l23 = 0;
    if (exists(23)) {
        l23 = sum(6, 22);
        d.exec(QStringLiteral("UPDATE G SET Col_1 = ? WHERE LineNum = 23"), {l23});
    }
    const double l24 = l5 + l23;
    write(24, l24);
    double l31 = 0;
    if (exists(31)) {
        l31 = sum(25, 30);
        d.exec(QStringLiteral("UPDATE G SET Col_1 = ? WHERE LineNum = 31"), {l31});
    }
    write(32, l24 - l31);

    EditWorksheets(QStringLiteral("G"), QStringLiteral("Calc"), messages);
    tx.commit();
}

}  // namespace brevane
