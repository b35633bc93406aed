#ifndef BURG_H
#define BURG_H

// Linear prediction coefficients by Burg's method: Burg, "Maximum entropy
// spectral analysis" (1967); the recursion as in Press et al., Numerical Recipes.

// The coefficients of a predictor of the given order over size samples of x:
// x[n] is predicted as -sum coefficients[k] x x[n - 1 - k]. The first m
// coefficients are written (m at most order). Stages without energy give 0.
void burg(int size, const double* x, int m, int order, double* coefficients);

// Extends signal (size samples) by count values predicted with the coefficients.
void linear_prediction(int size, const double* signal, int coefficientCount, const double* coefficients, int count,
                       double* predicted);

#endif // BURG_H
