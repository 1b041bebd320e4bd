#pragma once

// Worksheet A-8-5 in a small report: the six parts of a therapy letter, made after the
// SNF-based home health agencies (components of cost-center line 37) the case needs.

#include "a8_report.h"

namespace brevane::test {

inline QStringList a85Parts(const QString& letter) {
    QStringList parts;
    for (int p = 1; p <= 6; ++p) parts << QString("A85p%1%2").arg(p).arg(letter);
    return parts;
}

// Adds components of cost-center line 37 (37.01 ...), as the preparer does.
inline void addSnfAgencies(db::Database& d, const std::vector<double>& lines) {
    for (double l : lines)
        d.exec("INSERT INTO CostCenters (LineNum, CCNum, CCName, CCGroup, CCType, LineType, MaxLines) "
               "VALUES (?, ?, ?, 0, 'R', 'C', 1)",
               {l, l, QString("SNF HHA %1").arg(l)});
}

// The report with the parts of the letters, made after the agencies were added.
struct A85Report : A8Report {
    explicit A85Report(const QStringList& letters = {"O"}, const std::vector<double>& agencies = {}) : A8Report({}) {
        addSnfAgencies(db(), agencies);
        for (const QString& l : letters)
            for (const QString& p : a85Parts(l)) EXPECT_TRUE(runCatalogueMake(p)) << p.toStdString();
    }
    void label(const QString& table, double line, const QString& text) {
        db().exec("UPDATE " + db::quoteIdent(table) + " SET LineLabel = ? WHERE LineNum = ?", {text, line});
    }
    void mark(const QString& table, double line) {
        db().exec("UPDATE " + db::quoteIdent(table) + " SET LineLabel = '*' || LineLabel WHERE LineNum = ?", {line});
    }
};

// A kernel case of one A-8-5 part: the item calculated ("A85p4O"), its letter's parts made
// after the agencies given.
struct A85Case {
    const char* what;
    const char* item;
    int columns;
    std::vector<double> agencies;
    std::function<void(A85Report&)> enter;
    std::vector<KernelExpect> expect;
    std::vector<QString> log;
    int errors;
};

inline void runA85Cases(const std::vector<A85Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString item = QString::fromLatin1(c.item);
        A85Report r({item.right(1)}, c.agencies);
        c.enter(r);
        expectKernelCase(r, item, c.columns, c.expect, c.log, c.errors);
    }
}

}  // namespace brevane::test
