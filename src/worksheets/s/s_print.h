#pragma once

#include "core/db/value.h"

#include <QString>

namespace brevane::s_print {

// The print file a print routine writes into: its own file (opened here, replacing an
// earlier one) when the caller passed a file number below 1, otherwise the caller's open
// file, which is left open. An own file that a failure leaves half written is closed.
class PrintTarget {
public:
    PrintTarget(int fileNumber, const QString& baseName);
    ~PrintTarget();
    PrintTarget(const PrintTarget&) = delete;
    PrintTarget& operator=(const PrintTarget&) = delete;

    int number() const { return number_; }
    bool ownFile() const { return own_; }
    // Closes an own file and hands it to the printer in the orientation (0: the layout's).
    // Returns true when the file was the routine's own.
    bool finish(int orientation);

private:
    bool own_;
    int number_;
    QString path_;
    bool finished_ = false;
};

// Whole dollars with thousands separators and a leading minus ("-1,234"); Null gives empty text.
QString wholeDollars(const db::Value& v);
// A number as it stands ("150", "12.5"); Null gives empty text.
QString plainNumber(const db::Value& v);
// Two decimals without separators ("2.25", "0.00", "-1.50"); Null gives empty text.
QString twoDecimals(const db::Value& v);
// The rounded whole part of a Currency line number in hundredths (3.5 -> 350).
long long hundredths(const db::Value& lineNum);

}  // namespace brevane::s_print
