#pragma once

#include "RealFft.h"

namespace vendrasolith
{
/** The convolver's spectral products, bin by bin: Y = X H, or Y += X H with accumulate.
    The three arrays must not overlap. */
void multiplySpectra (const Complex* X, const Complex* H, Complex* Y, int bins, bool accumulate) noexcept;

/** Y = X (A − B), or Y += X (A − B) with accumulate: what changing a filter from B to A
    changes in a product. The arrays must not overlap. */
void multiplySpectraDifference (const Complex* X, const Complex* A, const Complex* B, Complex* Y, int bins,
                                bool accumulate) noexcept;
} // namespace vendrasolith
