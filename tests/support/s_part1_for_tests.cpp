/*
 * Gives the tests a fixed list of provider types and reads the stored certification cell as a
 * date.
 */
#include "support/s_part1_for_tests.h"

#include "worksheets/s/worksheet_s_part1.h"

namespace brevane {

const std::vector<ProviderTypeChoice>& ProviderTypeChoices() {
    // Built once, on the first call; later calls return a reference to the same list.
    static const std::vector<ProviderTypeChoice> choices = {
        {1, QStringLiteral("1 - OPT/OOT/OSP Provider: Rehabilitation Agency"), false},
        {2, QStringLiteral("2 - OPT/OOT/OSP Provider: Public Health Agency"), false},
        {3, QStringLiteral("3 - OPT/OOT/OSP Provider: Clinic"), false},
        {4, QStringLiteral("4 - CORF: Comprehensive Outpatent Rehabilitation Facility"), false},
        {5, QStringLiteral("5 - CMHC: Community Mental Health Center"), true},
    };
    return choices;
}

QDate CertificationDate() {
    const auto cell = CertificationDateCell();
    if (!cell || cell->isNull()) return {};
    const QString text = cell->toString().trimmed();
    // Tried in order, and the first valid date wins: "2024-03-05" fails both slash forms and is
    // read by the third.
    for (const char* format : {"MM/dd/yyyy", "M/d/yyyy", "yyyy-MM-dd"}) {
        const QDate d = QDate::fromString(text, QString::fromLatin1(format));
        if (d.isValid()) return d;
    }
    return {};
}

}  // namespace brevane
