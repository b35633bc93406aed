#ifndef FRACTION_H
#define FRACTION_H

#include "guidodate.h"

#include <cstdint>

// Exact rational number for musical time. Every operation checks for
// overflow: a result that does not fit marks the fraction invalid, and an
// invalid operand keeps the result invalid, so callers test once at the end.
class Fraction
{
public:
    Fraction() = default;
    Fraction(int64_t num, int64_t den = 1);

    int64_t num() const { return m_num; }
    int64_t den() const { return m_den; }
    bool isValid() const { return m_valid; }
    bool isZero() const { return m_num == 0; }

    Fraction operator+(const Fraction& o) const;
    Fraction operator-(const Fraction& o) const;
    Fraction operator*(const Fraction& o) const;
    Fraction operator/(const Fraction& o) const;
    Fraction& operator+=(const Fraction& o) { return *this = *this + o; }

    bool operator==(const Fraction& o) const { return m_num == o.m_num && m_den == o.m_den; }
    bool operator!=(const Fraction& o) const { return !(*this == o); }
    bool operator<(const Fraction& o) const;
    bool operator<=(const Fraction& o) const { return !(o < *this); }
    bool operator>(const Fraction& o) const { return o < *this; }
    bool operator>=(const Fraction& o) const { return !(*this < o); }

    double toDouble() const { return m_den ? static_cast<double>(m_num) / m_den : 0.0; }
    // Only meaningful when the fraction fits an int (the parser keeps every
    // date within that range).
    GuidoDate toGuidoDate() const;

    static Fraction invalid();

private:
    friend struct FractionMaker;

    int64_t m_num = 0;
    int64_t m_den = 1;
    bool m_valid = true;
};

#endif // FRACTION_H
