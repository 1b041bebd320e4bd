#include "worksheets/settlement/worksheet_d.h"

#include "core/catalogue.h"
#include "core/db/cell.h"
#include "core/helpers.h"
#include "core/line_key.h"
#include "core/logs.h"
#include "core/ports.h"
#include "core/rounding.h"
#include "core/working_state.h"
#include "core/worksheet_rows.h"

#include <algorithm>
#include <set>

namespace brevane {

using db::Cell;

namespace {

double round0(double v) { return RoundHalfAway(v, 0); }

// The amount columns of D: column 1 and column 1.01.
enum Column { Col1, Col101 };

enum class Corridor { None, Y2000_2001, Y2002, Y2003 };

// The transitional corridor payment of one column from its payment-to-cost ratio; each
// product is rounded to whole dollars before anything is taken from it.
double corridorPayment(Corridor period, double ratio, double cost, double payments) {
    if (ratio >= 1) return 0;
    switch (period) {
    case Corridor::Y2000_2001:
        if (ratio >= 0.9) return round0(0.8 * (cost - payments));
        if (ratio >= 0.8) return round0(0.71 * cost) - round0(0.7 * payments);
        if (ratio >= 0.7) return round0(0.63 * cost) - round0(0.6 * payments);
        return round0(0.21 * cost);
    case Corridor::Y2002:
        if (ratio >= 0.9) return round0(0.7 * (cost - payments));
        if (ratio >= 0.8) return round0(0.61 * cost) - round0(0.6 * payments);
        return round0(0.13 * cost);
    case Corridor::Y2003:
        if (ratio >= 0.9) return round0(0.6 * (cost - payments));
        return round0(0.06 * cost);
    case Corridor::None:
        break;
    }
    return 0;
}

// The corridor period of a column: column 1 by the fiscal year's start, column 1.01 by the
// first 1 January within the year.
Corridor corridorPeriod(const QDate& from, const QDate& end) {
    if (from <= QDate(2001, 12, 31) && end >= QDate(2000, 8, 1)) return Corridor::Y2000_2001;
    if (from <= QDate(2002, 12, 31) && end >= QDate(2002, 1, 1)) return Corridor::Y2002;
    if (from <= QDate(2003, 12, 31) && end >= QDate(2003, 1, 1)) return Corridor::Y2003;
    return Corridor::None;
}

// The lines whose column 1 the preparer enters (line 1.01 also, outside the 2000 split),
// line 18.5 included: the intermediary's tentative settlement is kept by every calculation.
// The headings 13, 14, 20 and 23 hold no amount.
const double kKeptLines[] = {2, 4, 9, 11, 11.01, 16, 16.5, 18.5, 22, 22.1, 24, 25, 13, 14, 20, 23};

// One run of the settlement calculation: the year and provider it is made for, worksheet D in
// memory, and the amounts one step hands on to the next. Each step is a part of the worksheet;
// a line that D lacks is skipped, and its amounts count as 0 where a later line reads them.
class SettlementRun {
public:
    SettlementRun(db::Database& d, int type, const QDate& start, const QDate& end)
        : type_(type), start_(start), end_(end), split2000_(SplitPeriod2000()), splitYearEnd_(SplitPeriodYearEnd()),
          split_(split2000_ || splitYearEnd_),
          D_(d, {.table = QStringLiteral("D"),
                 .lineField = QStringLiteral("LineNum"),
                 .amounts = {QStringLiteral("Col_1"), QStringLiteral("Col_101")},
                 .order = QStringLiteral("LineNum")}) {}

    // Every cell the calculation works out starts again: column 1 at 0 but on the lines the
    // preparer enters, column 1.01 empty outside a split year, and a CORF's lines 1.01 to 1.1
    // empty in column 1 and 0 in column 1.01.
    void startFromTheEntries() {
        std::set<std::int64_t> kept;
        for (double l : kKeptLines) kept.insert(lineKey(l));
        if (!split2000_) kept.insert(lineKey(1.01));
        for (int r : D_.lineRows()) {
            const std::int64_t k = lineKey(D_.line(r));
            Cell &c1 = D_.cells(r)[Col1], &c101 = D_.cells(r)[Col101];
            if (!kept.count(k)) c1 = 0.0;
            if (!split_) c101.reset();
            if (type_ == 4 && k > lineKey(1) && k < lineKey(2)) {
                c1.reset();
                c101 = 0.0;
            }
        }
    }

    // The cost of the provider's services from the TOTAL row of C, and the interim payments
    // of S-1.
    void readSources(db::Database& d) {
        const int totalLine = type_ >= 1 && type_ <= 3 ? 44 : type_ == 4 ? 28 : type_ == 5 ? 39 : 0;
        if (const auto c = d.queryOne(QStringLiteral("SELECT Title18_2, Charges, Costs, Reduction, Net FROM C "
                                                     "WHERE CCNum = ?"),
                                      {totalLine})) {
            const double t18 = (*c)[0].toDouble(), charges = (*c)[1].toDouble(), costs = (*c)[2].toDouble(),
                         reduction = (*c)[3].toDouble(), net = (*c)[4].toDouble();
            if (type_ <= 3) {
                cost1_ = net;
            } else if (type_ == 4) {
                cost1_ = costs - reduction;
            } else {
                if (start_ < QDate(2004, 1, 1)) {
                    if (split_) {
                        cost1_ = net;
                        cost101_ = costs;
                    } else {
                        cost1_ = costs;
                    }
                }
                cmhcCharges_ = t18 - charges;
            }
        }
        if (d.tableExists(QStringLiteral("S1")))
            interim_ =
                d.scalar(QStringLiteral("SELECT Amount FROM S1 WHERE LineNum = 4 ORDER BY rowid LIMIT 1")).toDouble();
    }

    // Line 1: the cost of provider services.
    void costOfProviderServices() {
        if (!D_.has(1)) {
            LogMessage(QStringLiteral("CALC_D: No record found with LineNum=1."), mb::OkOnly, QString());
            return;
        }
        D_.set(1, Col1, cost1_);
        write101(1, cost101_);
    }

    // Lines 1.01 to 1.05: the CMHC transitional corridor payment, from the PPS payments and
    // the payment-to-cost ratios. A year split at 1 August 2000 shows lines 1.03 to 1.05 in
    // column 1.01 only, any other year in column 1, and in column 1.01 too when it is split at
    // the year's end.
    void transitionalCorridor() {
        if (split2000_) D_.set(1.01, Col1, Cell());
        pay1_ = D_.number(1.01, Col1);
        pay101_ = D_.number(1.01, Col101);
        if (split2000_) {
            D_.set(1.02, Col1, Cell());
        } else {
            D_.set(1.02, Col1, 1.0);
            if (splitYearEnd_) D_.set(1.02, Col101, 1.0);
        }
        auto corridorLine = [&](double line, Cell v1, Cell v101) {
            if (split2000_) {
                D_.set(line, Col1, Cell());
                D_.set(line, Col101, v101);
            } else {
                D_.set(line, Col1, v1);
                if (splitYearEnd_) D_.set(line, Col101, v101);
            }
        };
        corridorLine(1.03, cost1_, cost101_);
        // The ratios decide the corridor band whether or not line 1.04 shows them.
        const double r1 = cost1_ == 0 ? 0 : RoundHalfAway(pay1_ / cost1_, 4);
        const double r101 = cost101_ == 0 ? 0 : RoundHalfAway(pay101_ / cost101_, 4);
        corridorLine(1.04, r1, r101);
        QDate boundary(start_.year() + 1, 1, 1);
        if (boundary > end_) boundary = QDate(start_.year(), 1, 1);
        corridor1_ = corridorPayment(corridorPeriod(start_, end_), r1, cost1_, pay1_);
        corridor101_ = corridorPayment(corridorPeriod(boundary, end_), r101, cost101_, pay101_);
        corridorLine(1.05, corridor1_, corridor101_);
    }

    // Line 1.1: the cost of a CORF before 1 January 1998.
    void corfCostBefore1998() {
        if (!D_.has(1.1)) {
            LogMessage(QStringLiteral("CALC_D: No record found with LineNum=1.1."), mb::OkOnly, QString());
        } else if (type_ == 4 && start_ >= QDate(1998, 1, 1)) {
            D_.set(1.1, Col1, 0.0);
        } else if (end_ > QDate(2000, 8, 1) && !split_) {
            D_.set(1.1, Col1, Cell());
        } else {
            D_.set(1.1, Col1, kPre1998Corf);
        }
    }

    // Lines 2 to 5: the total amount reimbursable, after the adjustments and deductibles.
    void amountReimbursable() {
        const double a2 = D_.number(2, Col1), b2 = D_.number(2, Col101);
        const double base =
            type_ == 5 ? (start_ < QDate(2000, 8, 1) ? cost1_ : corridor1_ + pay1_) : cost1_ + kPre1998Corf;
        const double a3 = base - a2, b3 = round0(corridor101_ + pay101_) - b2;
        D_.set(3, Col1, a3);
        write101(3, b3);
        a5_ = a3 - D_.number(4, Col1);
        b5_ = b3 - D_.number(4, Col101);
        D_.set(5, Col1, a5_);
        write101(5, b5_);
    }

    // Part II, lines 21 to 29, the lesser of reasonable cost or customary charges: for the
    // fiscal years whose worksheet takes the charges (without them a provider's whole cost
    // would count as excess), and not for a CMHC from 1 August 2000.
    bool lesserOfCostOrChargesApplies() const {
        return start_ < (type_ == 4 ? QDate(1998, 1, 1) : QDate(2000, 1, 1)) && !cmhcFrom2000();
    }
    void lesserOfCostOrCharges() {
        D_.set(21, Col1, cost1_);
        D_.set(21.1, Col1, kPre1998Corf);
        double l22 = D_.number(22, Col1);
        if (type_ == 5) {
            D_.set(22, Col1, cmhcCharges_);
            l22 = cmhcCharges_;
        }
        const double l221 = D_.number(22.1, Col1), l24 = D_.number(24, Col1), l25 = D_.number(25, Col1);
        // The 1e-8 added before each half-even rounding of lines 26, 27 and 27.1 makes an exact
        // half of a non-negative ratio or amount round upward (1234.5 gives 1235, not 1234),
        // as these lines' rule has it; line 8 rounds without it, its exact half going to the
        // even neighbour.
        const double ratio = l25 == 0 ? 1.0 : std::min(1.0, RoundHalfEven(l24 / l25 + 1e-8, 6));
        D_.set(26, Col1, ratio);
        const double l27 = RoundHalfEven(ratio * l22 + 1e-8, 0);
        D_.set(27, Col1, l27);
        D_.set(27.1, Col1, RoundHalfEven(ratio * l221 + 1e-8, 0));
        if (l27 > cost1_) D_.set(28, Col1, l27 - cost1_);
        if (cost1_ > l27 && D_.has(29)) {
            line29_ = cost1_ - l27;
            D_.set(29, Col1, line29_);
        }
    }

    // Lines 6 to 15: the total cost, after the excess over customary charges, the 80 percent
    // limit, the coinsurance and the bad debts.
    void totalCost() {
        D_.set(6, Col1, line29_);
        const double a7 = a5_ - line29_, b7 = b5_;
        D_.set(7, Col1, a7);
        write101(7, b7);
        const double a8 = cmhcFrom2000() ? 0 : RoundHalfEven(a7 * 0.8, 0);
        D_.set(8, Col1, a8);
        D_.set(8, Col101, Cell());
        const double a10 = a7 - D_.number(9, Col1), b10 = b7 - D_.number(9, Col101);
        D_.set(10, Col1, a10);
        write101(10, b10);
        const double a11 = D_.number(11, Col1), b11 = D_.number(11, Col101);
        double line1102 = 0;
        if (D_.has(11.02)) {
            const double p = start_ >= QDate(2014, 10, 1)   ? 0.65
                             : start_ >= QDate(2013, 10, 1) ? 0.76
                             : start_ >= QDate(2012, 10, 1) ? 0.88
                                                            : 0.0;
            line1102 = round0(a11 * p);
            D_.set(11.02, Col1, line1102);
        }
        double a12 = std::min(a8, a10) + a11;
        const double b12 = std::min(b7, b10) + b11;
        if (type_ != 5) {
            D_.set(12, Col1, a12);
        } else if (D_.has(12)) {
            a12 = start_ >= QDate(2012, 10, 1) ? a10 + line1102 : std::min(a7, a10) + a11;
            D_.set(12, Col1, a12);
            D_.set(12, Col101, b12);
        }
        a15_ = a12 + b12;
        D_.set(15, Col1, a15_);
        D_.set(15, Col101, Cell());
    }

    // Lines 16 to 19: the balance due the provider or the program, after the other
    // adjustments, the sequestration and the interim payments.
    void balanceDue() {
        const double a17 = a15_ - D_.number(16, Col1) - D_.number(16.5, Col1);
        double sequestration = 0;
        if (end_ >= QDate(2013, 4, 1)) {
            const QDate from = std::max(start_, QDate(2013, 4, 1));
            const double covered = static_cast<double>(from.daysTo(end_) + 1),
                         days = static_cast<double>(start_.daysTo(end_) + 1);
            const double rate = RoundHalfAway(0.02 * covered / days, 4);
            sequestration = std::max(round0(a17 * rate), 0.0);
        }
        D_.set(17, Col1, a17);
        D_.set(17.01, Col1, sequestration);
        D_.set(18, Col1, interim_);
        D_.set(19, Col1, a17 - sequestration - interim_);
    }

    void write(db::Database& d) const { D_.write(d); }

private:
    // No worksheet supplies the cost of a CORF before 1998.
    static constexpr double kPre1998Corf = 0;

    // A CMHC whose fiscal year starts on or after 1 August 2000: no Part II, no 80 percent limit.
    bool cmhcFrom2000() const { return type_ == 5 && start_ >= QDate(2000, 8, 1); }
    // Column 1.01 is written in a split year only.
    void write101(double line, Cell v) {
        if (split_) D_.set(line, Col101, v);
    }

    const int type_;
    const QDate start_, end_;
    const bool split2000_, splitYearEnd_, split_;
    WorksheetRows D_;
    double cost1_ = 0, cost101_ = 0, cmhcCharges_ = 0;  // from the TOTAL row of C
    double interim_ = 0;                                // from S-1
    double pay1_ = 0, pay101_ = 0;                      // line 1.01
    double corridor1_ = 0, corridor101_ = 0;            // line 1.05
    double a5_ = 0, b5_ = 0;                            // line 5
    double line29_ = 0;                                 // the excess of cost over customary charges
    double a15_ = 0;                                    // line 15
};

const bool registered = WorksheetCatalogue::instance().setCalc(QStringLiteral("D"), CALC_D);

}  // namespace

void CALC_D() {
    auto& d = ws().db();
    const int type = ws().ProviderType;
    const QDate start = ws().FiscalYearStart, end = ws().FiscalYearEnd;

    if (!start.isValid() || !end.isValid() || end <= start) {
        LogMessage(QStringLiteral("CALC_D: The fiscal year of this report (%1 to %2) does not end after it starts, "
                                  "so worksheet D was not calculated.  Correct the fiscal year and calculate again.")
                       .arg(start.toString(QStringLiteral("MM/dd/yyyy")), end.toString(QStringLiteral("MM/dd/yyyy"))),
                   mb::Critical, QStringLiteral("Error: Worksheet D Fiscal Year"));
        return;
    }
    db::Transaction tx(d);
    if (type < 1 || type > 5)
        LogMessage(QStringLiteral("CALC_D: No provider type is chosen on worksheet S Part I, so worksheet D takes no "
                                  "cost from worksheet C."),
                   mb::Exclamation, QStringLiteral("Warning: Worksheet D No Provider Type"));

    SettlementRun run(d, type, start, end);
    run.startFromTheEntries();
    run.readSources(d);
    // Part I, from the cost of the services to the amount reimbursable.
    run.costOfProviderServices();                // line 1
    if (type != 4) run.transitionalCorridor();   // lines 1.01 to 1.05
    run.corfCostBefore1998();                    // line 1.1
    run.amountReimbursable();                    // lines 2 to 5
    // Part II, whose excess of cost over customary charges line 6 takes.
    if (run.lesserOfCostOrChargesApplies()) run.lesserOfCostOrCharges();  // lines 21 to 29
    // Part I, from the excess to the balance due.
    run.totalCost();                             // lines 6 to 15
    run.balanceDue();                            // lines 16 to 19
    run.write(d);
    tx.commit();
}

}  // namespace brevane
