/*
 * Keeps the Worksheets table, one row per item with the stamps of its making, changes, saving,
 * calculation, printing and ending, and answers from it whether a table still counts.
 * MAKE_Worksheets creates it, EditWorksheets stamps a row by action word, and TableIsLive reads
 * the rows and drops a table that has no live one. The remaining functions answer from the item
 * code alone, with names, levels and places fixed here.
 */
#include "core/registry.h"

#include "core/ports.h"
#include "core/working_state.h"

#include <iterator>

namespace brevane {

using db::FieldSpec;
using db::Value;

db::TableSchema SchemaOfWorksheets() {
    db::TableSchema t;
    t.name = QStringLiteral("Worksheets");
    t.fields = {FieldSpec::text(QStringLiteral("Item"), 16),     FieldSpec::integer(QStringLiteral("Calc_Lvl")),
                FieldSpec::date(QStringLiteral("MakeDate")),     FieldSpec::date(QStringLiteral("ChngDate")),
                FieldSpec::date(QStringLiteral("SaveDate")),     FieldSpec::date(QStringLiteral("CalcDate")),
                FieldSpec::integer(QStringLiteral("CalcErrs")),  FieldSpec::date(QStringLiteral("KillDate")),
                FieldSpec::date(QStringLiteral("PrntDate")),     FieldSpec::boolean(QStringLiteral("ReCalc")),
                FieldSpec::text(QStringLiteral("ItemName"), 255)};
    t.indexes = {{QStringLiteral("ndxWorksheets"), {QStringLiteral("Item")}, true, true}};
    return t;
}

void MAKE_Worksheets() {
    auto& d = ws().db();
    // The table and the row that registers it are committed together.
    db::Transaction tx(d);
    d.createTable(SchemaOfWorksheets());
    const Value n = now();
    d.exec(QStringLiteral("INSERT INTO Worksheets (Item, Calc_Lvl, MakeDate, ChngDate, SaveDate, CalcDate, CalcErrs, "
                          "KillDate, PrntDate, ReCalc, ItemName) VALUES ('Worksheets', 999, ?, ?, ?, ?, 0, ?, ?, 0, NULL)"),
           {n, n, n, n, n, n});
    tx.commit();
}

namespace {

// The second after a stamp, as stored text. Stamps are the clock's local time as it read;
// the arithmetic is done on their figures alone, so that no change of the local clock (an hour
// skipped or repeated) can move it by more than the one second.
QString secondAfter(const QString& stamp) {
    // Reads the stamp by position: ten characters of date, one separator, eight of time; anything
    // finer than a second is dropped. A stamp that does not parse gives an empty text, which
    // stampAfter answers with now.
    const QDate date = QDate::fromString(stamp.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(stamp.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) return {};
    return db::dateTimeToText(QDateTime(date, time, Qt::UTC).addSecs(1));
}

// When a making or an ending is recorded: now, unless the clock reads no later than the other
// stamp of the row (the same second, or a clock set back since). Then it is the second after
// that stamp, so that an ending always outranks the making it ends and a making the ending
// before it; the live-row rule reads the order from these two stamps alone.
Value stampAfter(const Value& other, const Value& n) {
    if (other.isNull()) return n;
    // Stamps compare as text, which works because the year comes first and the widths are fixed.
    // With the other stamp at 10:00:05, a clock at 10:00:05 records 10:00:06, while a clock at
    // 10:00:06 is kept as it is.
    const QString after = secondAfter(other.toString());
    return !after.isEmpty() && after > n.toString() ? Value(after) : n;
}

}  // namespace

// The meaning of level depends on the action: Make stores it as the calculation level of a new
// row, Calc takes it as the number of errors, and the others ignore it. An action word not listed
// here changes nothing.
void EditWorksheets(const QString& item, const QString& action, int level) {
    auto& d = ws().db();
    const auto row = d.queryOne(QStringLiteral("SELECT rowid, MakeDate, KillDate FROM Worksheets WHERE Item = ?"), {item});
    if (action != QLatin1String("Make") && !row) {
        services().ui->beep();
        return;
    }
    const Value n = now();
    if (action == QLatin1String("Make")) {
        const Value made = row ? stampAfter((*row)[2], n) : n;
        db::Transaction tx(d);
        if (!row) {
            // Items of level 900 and up get no display name: WorksheetDisplayName would meet
            // letters it doesn't know, such as the o in CostCenters, and show a message box for
            // each.
            const Value name = level < 900 ? Value(WorksheetDisplayName(item)) : Value();
            d.exec(QStringLiteral("INSERT INTO Worksheets (Item, ItemName, Calc_Lvl, MakeDate) VALUES (?, ?, ?, ?)"),
                   {item, name, level, made});
        } else {
            // A row made again keeps its level and name; the level passed in is not used.
            d.exec(QStringLiteral("UPDATE Worksheets SET MakeDate = ? WHERE Item = ?"), {made, item});
        }
        // The coalesce fills only the nulls of a new row. An earlier KillDate stays, since the new
        // MakeDate was chosen to come after it.
        d.exec(QStringLiteral("UPDATE Worksheets SET ChngDate = ?, SaveDate = ?, CalcErrs = 0, PrntDate = ?, "
                              "ReCalc = 1, CalcDate = coalesce(CalcDate, ?), KillDate = coalesce(KillDate, ?) "
                              "WHERE Item = ?"),
               {n, n, Value(db::zeroDate()), Value(db::zeroDate()), Value(db::zeroDate()), item});
        tx.commit();
    } else if (action == QLatin1String("Chng")) {
        d.exec(QStringLiteral("UPDATE Worksheets SET ChngDate = ?, ReCalc = 1 WHERE Item = ?"), {n, item});
    } else if (action == QLatin1String("Save")) {
        d.exec(QStringLiteral("UPDATE Worksheets SET SaveDate = ? WHERE Item = ?"), {n, item});
    } else if (action == QLatin1String("Calc")) {
        // Zero errors clear ReCalc; any other count leaves the item marked for recalculation.
        d.exec(QStringLiteral("UPDATE Worksheets SET CalcDate = ?, CalcErrs = ?, ReCalc = ? WHERE Item = ?"),
               {n, level, level != 0, item});
    } else if (action == QLatin1String("Prnt")) {
        d.exec(QStringLiteral("UPDATE Worksheets SET PrntDate = ? WHERE Item = ?"), {n, item});
    } else if (action == QLatin1String("Kill")) {
        // The row stays, so that a later Make can place its stamp after this one.
        d.exec(QStringLiteral("UPDATE Worksheets SET KillDate = ? WHERE Item = ?"), {stampAfter((*row)[1], n), item});
    }
}

// A85p3O becomes "A-85  Occupational  Part-3": the first letter, a dash before the first digit,
// then the therapy and the part, in that order whatever their order in the code.
QString WorksheetDisplayName(const QString& code) {
    if (code.isEmpty()) return {};
    QString name = code.left(1);
    qsizetype i = 1;
    bool firstDigit = true;
    while (i < code.size() && code.at(i).isDigit()) {
        if (firstDigit) name += QLatin1Char('-');
        firstDigit = false;
        name += code.at(i++);
    }
    QString therapy, part;
    while (i < code.size()) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('p')) {
            part = QStringLiteral("  Part-") + (i + 1 < code.size() ? QString(code.at(i + 1)) : QString());
            // The character after p is consumed with it, or the A of A31pA would be taken for an
            // unknown therapy letter.
            i += 2;
            continue;
        }
        if (c == QLatin1Char('O')) therapy = QStringLiteral("  Occupational");
        else if (c == QLatin1Char('P')) therapy = QStringLiteral("  Physical");
        else if (c == QLatin1Char('R')) therapy = QStringLiteral("  Respiratory");
        else if (c == QLatin1Char('S')) therapy = QStringLiteral("  Speech");
        else
            services().ui->messageBox(QStringLiteral("Unknown Worksheet name (") + code +
                                          QStringLiteral("), please call Fennrow."),
                                      mb::Critical, QStringLiteral("Brevane 2088"));
        ++i;
    }
    return name + therapy + part;
}

// Asking has a side effect: a table without a live row is dropped, and one with no row at all
// counts as such. A new table therefore needs its Make row before anyone asks.
bool TableIsLive(const QString& name) {
    auto& d = ws().db();
    const QString actual = d.actualTableName(name);
    if (actual.isEmpty()) return false;
    const Value cnt = d.scalar(QStringLiteral("SELECT Count(*) AS Cnt FROM Worksheets WHERE %1 AND UCase(Item) = ?")
                                   .arg(QLatin1String(kLiveRowCondition)),
                               {name.toUpper()});
    if (cnt.toInt() > 0) return true;
    d.dropTable(actual);
    return false;
}

// Level 0 is a real answer, so an unknown item gives nullopt instead. Letter case matters here,
// unlike in CostCenterFollowerPlace.
std::optional<int> RegisteredCalcLevel(const QString& item) {
    struct Entry {
        const char* item;
        int level;
    };
    static const Entry fixed[] = {
        {"A1", 0},    {"A31pA", 0}, {"A31pB", 0}, {"A31pC", 0},  {"A82", 0},        {"A83p1", 0},
        {"A84p1", 0}, {"S1", 0},    {"Sp1", 0},   {"Sp4", 0},    {"A83p2", 1},      {"A84p2", 1},
        {"A83p3", 2}, {"A84p3", 2}, {"A84p4", 3}, {"A83p4", 4},  {"A83p5", 4},      {"A84p5", 4},
        {"A83p6", 5}, {"A3", 6},    {"A", 7},     {"B", 8},      {"B1", 8},         {"G", 8},
        {"C", 9},     {"D", 10},    {"Sp3", 11},  {"Worksheets", 999}, {"CostCenters", 999},
        {"DeletedCCs", 999}, {"HeaderLines", 999}, {"Error", 999}, {"B1X", 999}, {"StatLinks", 999},
    };
    for (const auto& e : fixed)
        if (item == QLatin1String(e.item)) return e.level;
    // A-8-5: "A85p" + part + therapy letter.
    if (item.size() == 6 && item.startsWith(QLatin1String("A85p")) && QStringLiteral("OPRS").contains(item.at(5))) {
        // Indexed by part less one: A85p3O has part 3 and level 1, A85p6S has level 2. A character
        // that is no digit gives -1 and fails the range test.
        static const int byPart[] = {0, 0, 1, 1, 1, 2};
        const int part = item.at(4).digitValue();
        if (part >= 1 && part <= 6) return byPart[part - 1];
    }
    return std::nullopt;
}

std::optional<int> CostCenterFollowerPlace(const QString& item) {
    // One fixed order, so that every change writes the worksheets the same way.
    static const char* const order[] = {"A", "A1", "A3", "A31pB", "A82", "B", "B1", "C"};
    for (int i = 0; i < static_cast<int>(std::size(order)); ++i)
        if (item.compare(QLatin1String(order[i]), Qt::CaseInsensitive) == 0) return i;
    return std::nullopt;
}

// The order is not that of calculation: A, at level 7, stands before A1, at level 0.
const QStringList& WorksheetsEveryReportHas() {
    static const QStringList items = {
        QStringLiteral("A"),     QStringLiteral("Sp1"),   QStringLiteral("A1"),    QStringLiteral("A3"),
        QStringLiteral("A31pA"), QStringLiteral("A31pB"), QStringLiteral("A31pC"), QStringLiteral("A82"),
        QStringLiteral("B"),     QStringLiteral("B1"),    QStringLiteral("C"),     QStringLiteral("D"),
        QStringLiteral("G"),     QStringLiteral("Sp3"),   QStringLiteral("Sp4"),   QStringLiteral("S1")};
    return items;
}

}  // namespace brevane
