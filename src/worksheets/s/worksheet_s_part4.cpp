#include "worksheets/s/worksheet_s_part4.h"

#include "core/catalogue.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/registry.h"
#include "core/working_state.h"

namespace brevane {

using db::FieldSpec;

namespace {

// Lines 1 to 13 serve a comprehensive outpatient rehabilitation facility, 14 to 23 a
// community mental health center, 24 to 27 the other providers.
const char* const kDescriptions[] = {
    "Skilled Nursing Care",
    "Physical Therapy",
    "Speech Pathology",
    "Occupational Therapy",
    "Respiratory Therapy",
    "Medical Social Services",
    "Psychological Services",
    "Prosthetic and Orthotic Devices",
    "Drugs and Biologicals",
    "Medical Supplies Charged to Patients",
    "DME-Sold",
    "DME-Rented",
    "Other Services",
    "Drugs and Biologicals",
    "Occupational Therapy",
    "Psychiatric/Psychological Services",
    "Individual Therapy",
    "Group Therapy",
    "Individual Activity Therapies",
    "Family Counseling",
    "Diagnostic Services",
    "Patient Training and Education",
    "Other Services",
    "Physical Therapy",
    "Speech Pathology",
    "Occupational Therapy",
    "Other Services",
    "Total (of lines 1-27)",
    "Unduplicated Census Count",
};

}  // namespace

namespace {

// The fields of S Part IV as it is made.
db::TableSchema schemaOfSp4() {
    db::TableSchema t;
    t.name = QStringLiteral("Sp4");
    t.fields = {FieldSpec::currency("LineNum"), FieldSpec::text("Description", 40, true)};
    // The names Col_1 to Col_10 are used literally in the SQL below and in the window specs, so a
    // change here has to be made there too.
    for (int c = 1; c <= 10; ++c) t.fields.push_back(FieldSpec::dbl(QStringLiteral("Col_%1").arg(c)));
    return t;
}

}  // namespace

void MAKE_Sp4() {
    auto& d = ws().db();
    db::Transaction tx(d);

    d.createTable(schemaOfSp4());

    // The position in kDescriptions gives the line number, counting from 1. An entry added or
    // removed in the middle would shift the total and the census count away from 28 and 29, the
    // numbers the SQL here and the edit window rely on.
    int line = 0;
    for (const char* description : kDescriptions)
        d.exec(QStringLiteral("INSERT INTO Sp4 (LineNum, Description) VALUES (?, ?)"), {++line, description});
    d.createIndex(QStringLiteral("Sp4"), {QStringLiteral("ndxSp4"), {QStringLiteral("LineNum")}, true, false});

    // Line 28 carries no patient totals; line 29 counts patients only.
    d.exec(QStringLiteral("UPDATE Sp4 SET Col_1 = 0, Col_2 = 0, Col_3 = 0, Col_4 = 0, Col_5 = 0, Col_6 = 0, "
                          "Col_7 = 0, Col_8 = 0, Col_9 = 0, Col_10 = 0 WHERE LineNum < 28"));
    d.exec(QStringLiteral("UPDATE Sp4 SET Col_1 = 0, Col_2 = 0, Col_3 = 0, Col_7 = 0, Col_8 = 0, Col_9 = 0, "
                          "Col_10 = 0 WHERE LineNum = 28"));
    d.exec(QStringLiteral("UPDATE Sp4 SET Col_4 = 0, Col_5 = 0, Col_6 = 0 WHERE LineNum = 29"));

    EditWorksheets(QStringLiteral("Sp4"), QStringLiteral("Make"), 0);
    tx.commit();
}

void CALC_Sp4() {
    auto& d = ws().db();
    db::Transaction tx(d);
    int errors = 0;

    d.exec(QStringLiteral("UPDATE Sp4 SET Col_3 = Col_1 + Col_2 WHERE LineNum < 28"));
    // Every line but the total: the services and the census count.
    d.exec(QStringLiteral("UPDATE Sp4 SET Col_6 = Col_4 + Col_5 WHERE LineNum <> 28"));

    // An update of a missing line would simply change nothing, so the line is looked up first in
    // order to report and count its absence.
    if (!d.queryOne(QStringLiteral("SELECT LineNum FROM Sp4 WHERE LineNum = 28"))) {
        LogMessage(QStringLiteral("CALC_Sp4: No record found with LineNum=28."), mb::OkOnly, QString());
        ++errors;
    } else {
        // Line 28 carries no patient totals.
        d.exec(QStringLiteral(
            "UPDATE Sp4 SET Col_1 = t.TotAmt1, Col_2 = t.TotAmt2, Col_3 = t.TotAmt3, Col_7 = t.TotAmt7, "
            "Col_8 = t.TotAmt8, Col_9 = t.TotAmt9, Col_10 = t.TotAmt10 "
            "FROM (SELECT SUM(Col_1) AS TotAmt1, SUM(Col_2) AS TotAmt2, SUM(Col_3) AS TotAmt3, SUM(Col_7) AS TotAmt7, "
            "SUM(Col_8) AS TotAmt8, SUM(Col_9) AS TotAmt9, SUM(Col_10) AS TotAmt10 FROM Sp4 WHERE LineNum < 28) AS t "
            "WHERE Sp4.LineNum = 28"));
    }

    EditWorksheets(QStringLiteral("Sp4"), QStringLiteral("Calc"), errors);
    tx.commit();
}

namespace {
// The operands run from left to right, and a call that returns false keeps the later ones from
// being made.
const bool registered = WorksheetCatalogue::instance().setMake(QStringLiteral("Sp4"), MAKE_Sp4) &&
                        WorksheetCatalogue::instance().setFields(QStringLiteral("Sp4"), schemaOfSp4) &&
                        WorksheetCatalogue::instance().setCalc(QStringLiteral("Sp4"), CALC_Sp4) &&
                        WorksheetCatalogue::instance().setPrint(QStringLiteral("Sp4"), PRINT_Sp4);
}

}  // namespace brevane
