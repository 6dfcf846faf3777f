#pragma once

#include "RealFft.h"

namespace vendrasolith
{
/** The convolver's spectral products, bin by bin: Y = X H, or Y += X H with accumulate.
    The three arrays must not overlap. */
void multiplySpectra (const Complex* X, const Complex* H, Complex* Y, int bins, bool accumulate) noexcept;

/** What a change of filter from B to A does, in one pass: S = X B and D = X (A − B), or
    S += X B and D += X (A − B) with accumulate (each on its own). No two arrays may overlap. */
void multiplySpectraChange (const Complex* X, const Complex* A, const Complex* B, Complex* S, Complex* D, int bins,
                            bool accumulateS, bool accumulateD) noexcept;
} // namespace vendrasolith
