#include "worksheets/s/s_print.h"

#include "core/helpers.h"
#include "core/print/print_engine.h"

#include <cmath>

namespace brevane::s_print {

PrintTarget::PrintTarget(int fileNumber, const QString& baseName) : own_(fileNumber < 1), number_(fileNumber) {
    if (own_) {
        path_ = PrintFilePath(baseName);
        number_ = OpenPrintFile(path_);
    }
}

PrintTarget::~PrintTarget() {
    if (own_ && !finished_) {
        try {
            ClosePrintFile(number_);
        } catch (...) {
            // The failure that brought us here is the one the caller hears of.
        }
    }
}

bool PrintTarget::finish(int orientation) {
    if (!own_) return false;
    finished_ = true;
    ClosePrintFile(number_);
    PrintFile(path_, orientation);
    return true;
}

namespace {

QString grouped(long long n) {
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return n < 0 ? QStringLiteral("-") + digits : digits;
}

}  // namespace

QString wholeDollars(const db::Value& v) {
    const auto n = v.asNumber();
    if (!n) return {};
    return grouped(static_cast<long long>(RoundHalfAway(*n, 0)));
}

QString plainNumber(const db::Value& v) {
    const auto n = v.asNumber();
    if (!n) return {};
    return QString::number(*n == 0 ? 0.0 : *n, 'g', 15);
}

QString twoDecimals(const db::Value& v) {
    const auto n = v.asNumber();
    if (!n) return {};
    double r = RoundHalfAway(*n, 2);
    if (r == 0) r = 0;  // no "-0.00"
    return QString::number(r, 'f', 2);
}

long long hundredths(const db::Value& lineNum) { return std::llround(lineNum.toDouble() * 100.0); }

}  // namespace brevane::s_print
