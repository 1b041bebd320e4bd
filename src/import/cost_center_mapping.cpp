/*
 * Pairs the cost centers of another report file with those of this one. ReadImportCostCenters
 * supplies a list in line order, Propose pairs equal numbers and offers the rest, and assign then
 * moves cost centers between the rows and the offered list. The lookups and the shade read the
 * state that assign leaves. Numbers are matched through sameLineNumber, as they are doubles.
 */
#include "import/cost_center_mapping.h"

#include "core/line_key.h"
#include "core/line_text.h"
#include "costcenters/cost_centers.h"

#include <algorithm>

namespace brevane {

QString CostCenterDisplayText(const ImportCostCenter& cc) {
    return (LinePrintText(lineKey(cc.number)) + QLatin1Char(' ')).rightJustified(6, QLatin1Char(' ')) + cc.name;
}

std::optional<double> DisplayTextNumber(const QString& text) {
    bool ok = false;
    // The cut at six characters keeps a name that starts with a digit out of the number: " 1.01
    // 2nd Floor" gives 1.01. Six blanks fail to convert and give an empty result.
    const double n = text.left(6).trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    return CCRound(n);
}

std::vector<ImportCostCenter> ReadImportCostCenters(db::Database& d) {
    std::vector<ImportCostCenter> out;
    for (const auto& r : d.query(QStringLiteral("SELECT LineNum, CCName FROM CostCenters ORDER BY LineNum"))) {
        const auto n = r[0].asNumber();
        // A row without a number pairs with nothing and cannot be offered.
        if (!n) continue;
        out.push_back({CCRound(*n), r[1].isNull() ? QString() : r[1].toString()});
    }
    return out;
}

CostCenterMapping CostCenterMapping::Propose(const std::vector<ImportCostCenter>& current,
                                             const std::vector<ImportCostCenter>& imported) {
    CostCenterMapping m;
    for (const auto& c : current) m.rows_.push_back({c, std::nullopt});
    // One walk over both lists in line order. A cost center of the other file that this file
    // lacks is offered, also when its number lies above this file's last line: the list is
    // there to map exactly such cost centers.
    size_t r = 0;
    for (const auto& imp : imported) {
        // Both lists must be in ascending order, as r never goes back. With rows 1, 2, 3 and
        // imports 1, 2.5, 3, the 2.5 passes row 2, stops at 3 and is offered; 3 then pairs. The
        // second test keeps a row that is lower by a rounding difference from being skipped.
        while (r < m.rows_.size() && m.rows_[r].current.number < imp.number &&
               !sameLineNumber(m.rows_[r].current.number, imp.number))
            ++r;
        if (r < m.rows_.size() && sameLineNumber(m.rows_[r].current.number, imp.number)) {
            m.rows_[r].imported = imp;
            // The row is used up, so a second import of the same number is offered and does not
            // replace the first.
            ++r;
        } else {
            m.offered_.push_back(imp);
        }
    }
    return m;
}

bool CostCenterMapping::assign(int r, std::optional<double> importNumber) {
    if (r < 0 || r >= static_cast<int>(rows_.size())) return false;
    Row& row = rows_[static_cast<size_t>(r)];
    auto byNumber = [](const ImportCostCenter& a, const ImportCostCenter& b) { return a.number < b.number; };
    // The row's own number is not among the offered ones, so the search below would wrongly refuse
    // it.
    if (importNumber && row.imported && sameLineNumber(row.imported->number, *importNumber)) return true;
    std::optional<ImportCostCenter> taken;
    if (importNumber) {
        const auto it = std::find_if(offered_.begin(), offered_.end(), [&](const ImportCostCenter& c) {
            return sameLineNumber(c.number, *importNumber);
        });
        // Nothing has been changed up to here, so a refusal leaves the mapping as it was.
        if (it == offered_.end()) return false;
        taken = *it;
        offered_.erase(it);
    }
    // Gives the old cost center back at its place in line order. With 3 in the row and 2, 5
    // offered, assigning 5 leaves 2, 3 offered; assigning nothing leaves 2, 3, 5.
    if (row.imported)
        offered_.insert(std::upper_bound(offered_.begin(), offered_.end(), *row.imported, byNumber), *row.imported);
    row.imported = taken;
    return true;
}

bool CostCenterMapping::anyMapped() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.imported.has_value(); });
}

// The pointer refers into rows_. assign changes rows in place and adds none, so it leaves the
// pointer usable, though the row may then hold another cost center.
const CostCenterMapping::Row* CostCenterMapping::rowReceiving(double importNumber) const {
    for (const auto& r : rows_)
        if (r.imported && sameLineNumber(r.imported->number, importNumber)) return &r;
    return nullptr;
}

const CostCenterMapping::Row* CostCenterMapping::rowOf(double currentNumber) const {
    for (const auto& r : rows_)
        if (sameLineNumber(r.current.number, currentNumber)) return &r;
    return nullptr;
}

CostCenterMapping::Shade CostCenterMapping::shade(int r) const {
    // at() throws for a row out of range, a negative one included, where assign returns false.
    const Row& row = rows_.at(static_cast<size_t>(r));
    if (!row.imported) return Shade::Empty;
    if (CostCenterDisplayText(*row.imported) == CostCenterDisplayText(row.current)) return Shade::Same;
    if (sameLineNumber(row.imported->number, row.current.number)) return Shade::SameNumber;
    return Shade::OtherNumber;
}

}  // namespace brevane
