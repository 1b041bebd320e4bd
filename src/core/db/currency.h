#pragma once

#include <QString>

#include <compare>
#include <cstdint>

namespace brevane {

// Fixed-point money with four decimals, held as a count of ten-thousandths, so that
// sums and differences are exact: 4.01 + 10000.01 - 10000.00 is 4.02 and nothing else.
class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromUnits(std::int64_t units) { Currency c; c.units_ = units; return c; }

    std::int64_t units() const { return units_; }
    // The double nearest to the exact decimal value.
    double toDouble() const;
    // Plain decimal text with a point and no grouping, trailing zeros dropped ("4.02", "65").
    QString toString() const;

    Currency rounded(int decimals) const;  // halves away from zero

    Currency operator+(Currency o) const { return fromUnits(units_ + o.units_); }
    Currency operator-(Currency o) const { return fromUnits(units_ - o.units_); }
    Currency operator-() const { return fromUnits(-units_); }
    Currency& operator+=(Currency o) { units_ += o.units_; return *this; }
    Currency& operator-=(Currency o) { units_ -= o.units_; return *this; }
    Currency operator*(std::int64_t k) const { return fromUnits(units_ * k); }

    auto operator<=>(const Currency&) const = default;
    bool operator==(const Currency&) const = default;

private:
    std::int64_t units_ = 0;
};

}  // namespace brevane
