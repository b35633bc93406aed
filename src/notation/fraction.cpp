/*
 * Fraction arithmetic widens both 64-bit operands to 128-bit integers and computes the raw
 * numerator and denominator there. It then hands them to FractionMaker::make, which makes the sign
 * positive in the denominator, reduces by the gcd, and returns Fraction::invalid() on a zero
 * denominator or on a result that no longer fits 64 bits. Each operator first passes on invalidity
 * from either operand.
 */
#include "fraction.h"

#include <climits>

// __extension__ keeps GCC and Clang from warning about the non-standard __int128 type in pedantic
// builds.
__extension__ typedef __int128 Int128;

namespace {

// Euclid's algorithm on absolute values. For example, gcd128(-12, 18) goes 12,18 then 18,12 then
// 12,6 then 6,0 and returns 6; gcd128(0, 0) returns 0.
Int128 gcd128(Int128 a, Int128 b)
{
    if (a < 0)
        a = -a;
    if (b < 0)
        b = -b;
    while (b != 0) {
        Int128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

} // namespace

struct FractionMaker
{
    static Fraction make(Int128 num, Int128 den)
    {
        if (den == 0)
            return Fraction::invalid();
        if (den < 0) {
            num = -num;
            den = -den;
        }
        Int128 g = gcd128(num, den);
        // Because den is non-zero here, g is at least 1. A zero numerator gives g == den, so
        // make(0, 5) becomes 0/1.
        if (g > 1) {
            num /= g;
            den /= g;
        }
        // The lower bound is -INT64_MAX rather than INT64_MIN, so the stored numerator's range is
        // symmetric.
        if (num > INT64_MAX || num < -INT64_MAX || den > INT64_MAX)
            return Fraction::invalid();
        Fraction f;
        f.m_num = static_cast<int64_t>(num);
        f.m_den = static_cast<int64_t>(den);
        return f;
    }
};

// The constructor goes through make, so Fraction(2, -4) stores -1/2 and a zero denominator yields
// an invalid fraction.
Fraction::Fraction(int64_t num, int64_t den)
{
    *this = FractionMaker::make(num, den);
}

Fraction Fraction::invalid()
{
    Fraction f;
    f.m_valid = false;
    return f;
}

Fraction Fraction::operator+(const Fraction& o) const
{
    if (!m_valid || !o.m_valid)
        return invalid();
    // The cross-multiplied sum is reduced by make; for example, 1/2 + 1/3 gives (3 + 2)/6 = 5/6.
    return FractionMaker::make(Int128(m_num) * o.m_den + Int128(o.m_num) * m_den,
                               Int128(m_den) * o.m_den);
}

Fraction Fraction::operator-(const Fraction& o) const
{
    if (!m_valid || !o.m_valid)
        return invalid();
    return FractionMaker::make(Int128(m_num) * o.m_den - Int128(o.m_num) * m_den,
                               Int128(m_den) * o.m_den);
}

Fraction Fraction::operator*(const Fraction& o) const
{
    if (!m_valid || !o.m_valid)
        return invalid();
    return FractionMaker::make(Int128(m_num) * o.m_num, Int128(m_den) * o.m_den);
}

Fraction Fraction::operator/(const Fraction& o) const
{
    // A zero divisor is rejected before make; make would reject it too, through the zero
    // denominator.
    if (!m_valid || !o.m_valid || o.m_num == 0)
        return invalid();
    // A negative divisor puts its sign in the denominator and make moves it up; for example, 1/2 ÷
    // -1/3 gives 3/-2, stored as -3/2.
    return FractionMaker::make(Int128(m_num) * o.m_den, Int128(m_den) * o.m_num);
}

bool Fraction::operator<(const Fraction& o) const
{
    // Cross-multiplying is order-preserving only because make keeps every denominator positive.
    return Int128(m_num) * o.m_den < Int128(o.m_num) * m_den;
}

GuidoDate Fraction::toGuidoDate() const
{
    // Returns 0/1 when the fraction is invalid or outside int range.
    if (!m_valid || m_num > INT_MAX || m_num < -INT_MAX || m_den > INT_MAX)
        return GuidoDate{0, 1};
    return GuidoDate{static_cast<int>(m_num), static_cast<int>(m_den)};
}
