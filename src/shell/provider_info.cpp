/*
 * Stores an identity in both places that hold it, the open report's tables and the in-memory
 * working state, tables first, so that memory changes only after the commit.
 */
#include "shell/provider_info.h"

#include "core/db/database.h"
#include "core/ports.h"
#include "core/working_state.h"

namespace brevane {

void SaveProviderInfo(const IdentityEntries& e) {
    auto& s = ws();
    auto& d = s.db();
    const QDate start = ReadDate(e.fyStart).value_or(QDate());
    const QDate end = ReadDate(e.fyEnd).value_or(QDate());
    {
        db::Transaction tx(d);
        d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 1"), {e.facilityName});
        d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ? WHERE LineNum = 2"), {e.providerNumber});
        d.exec(QStringLiteral("UPDATE Sp1 SET Col_1 = ?, Col_2 = ? WHERE LineNum = 1.03"), {e.fyStart, e.fyEnd});
        d.exec(QStringLiteral("UPDATE Master SET BuildDate = ?, ProviderNumber = ?, FYStart = ?, FYEnd = ?, "
                              "ProviderName = ?"),
               {now().date(), e.providerNumber, start, end, e.facilityName});
        tx.commit();
    }
    s.FormNumber = QStringLiteral("2088");
    s.FiscalYearStart = start;
    s.FiscalYearEnd = end;
    s.ProviderNumber = e.providerNumber;
    s.ProviderName = e.facilityName;
}

}  // namespace brevane
