#pragma once

#include "core/db/database.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace brevane {

// A cost center as the import shows it: its number and name.
struct ImportCostCenter {
    double number = 0;
    QString name;
};

// The text that stands for a cost center in the mapping: the number in a field of six
// characters whose second character is the units digit ("1.01" shows as " 1.01 ", "10" as
// "10    "), the name directly behind it.
QString CostCenterDisplayText(const ImportCostCenter& cc);
// The number that the first six characters of a display text show; empty when they show none.
std::optional<double> DisplayTextNumber(const QString& text);

// The cost centers of a report file's CostCenters, in line order.
std::vector<ImportCostCenter> ReadImportCostCenters(db::Database& d);

// How the import's copies pair the other file's cost centers with this file's: one row per
// cost center of this file, in line order, each receiving at most one cost center of the
// other file. The cost centers of the other file that no row holds are offered for pairing.
// The mapping window edits it; the copies read it.
class CostCenterMapping {
public:
    struct Row {
        ImportCostCenter current;
        std::optional<ImportCostCenter> imported;  // empty: this cost center receives nothing
    };

    // Pairs equal line numbers; every other cost center of the other file is offered.
    static CostCenterMapping Propose(const std::vector<ImportCostCenter>& current,
                                     const std::vector<ImportCostCenter>& imported);

    const std::vector<Row>& rows() const { return rows_; }
    // The other file's cost centers that no row holds, in line order.
    const std::vector<ImportCostCenter>& offered() const { return offered_; }

    // Gives row r the offered cost center of that number (its own one, when it has it, is
    // offered again), or nothing. False when the number is neither offered nor the row's own.
    bool assign(int r, std::optional<double> importNumber);

    bool anyMapped() const;
    // The first row, in line order, that receives the other file's cost center of that number
    // (numbers closer than 0.001 match); null when it is not mapped.
    const Row* rowReceiving(double importNumber) const;
    // The row of this file's cost center of that number; null when there is none.
    const Row* rowOf(double currentNumber) const;

    // How the window shades a row's import cell.
    enum class Shade { Empty, Same, SameNumber, OtherNumber };
    Shade shade(int r) const;

private:
    std::vector<Row> rows_;
    std::vector<ImportCostCenter> offered_;
};

}  // namespace brevane
