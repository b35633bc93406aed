/*
 * Predicts each new value from the last m_order values with Burg coefficients and scores the
 * absolute prediction error, then slides the history one value forward.
 */
#include "linearpredictionodf.h"

#include "burg.h"

#include <algorithm>
#include <cmath>

LinearPredictionODF::~LinearPredictionODF() = default;

int LinearPredictionODF::get_order()
{
    return m_order;
}

void LinearPredictionODF::set_order(int value)
{
    if (value < 1)
        return;
    // Orders below 1 are ignored; a valid one rebuilds the state sized for the old order.
    destroy();
    m_order = value;
    init();
}

double LinearPredictionODF::predictAndPush(double* history, double value)
{
    m_coefficients.assign(static_cast<size_t>(m_order), 0.0);
    burg(m_order, history, m_order, m_order, m_coefficients.data());
    double prediction = 0.0;
    for (int k = 0; k < m_order; ++k)
        prediction -= m_coefficients[static_cast<size_t>(k)] * history[m_order - 1 - k];
    std::copy(history + 1, history + m_order, history);
    history[m_order - 1] = value;
    return std::fabs(value - prediction);
}
