/*
 * Multiplies complex spectra bin by bin for convolution. multiplySpectra writes X·H into Y or adds
 * it there. multiplySpectraChange computes X·B and X·(A−B) in one pass. It picks one of four
 * template instances, so the accumulate choices are fixed at compile time and each loop body stays
 * free of branches.
 */
#include "BinProducts.h"
#include "VectorClones.h"

namespace vendrasolith
{
// Distinct arrays, but the compiler cannot tell: without restrict it reloads X after every
// store and keeps the loop scalar.
VENDRASOLITH_VECTOR_CLONES
void multiplySpectra (const Complex* __restrict X, const Complex* __restrict H, Complex* __restrict Y, int bins,
                      bool accumulate) noexcept
{
    if (! accumulate)
    {
        for (int k = 0; k < bins; ++k)
        {
            // Complex product (a+bi)(c+di) = (ac−bd) + (ad+bc)i; for example, X = 1+2i and H =
            // 3+4i gives −5+10i.
            Y[k].re = X[k].re * H[k].re - X[k].im * H[k].im;
            Y[k].im = X[k].re * H[k].im + X[k].im * H[k].re;
        }
    }
    else
    {
        for (int k = 0; k < bins; ++k)
        {
            Y[k].re += X[k].re * H[k].re - X[k].im * H[k].im;
            Y[k].im += X[k].re * H[k].im + X[k].im * H[k].re;
        }
    }
}

namespace
{
// The template flags make each accumulate test a constant, so every instance compiles to a loop
// with no per-bin branch.
template <bool accumulateS, bool accumulateD>
VENDRASOLITH_VECTOR_CLONES
void changeProducts (const Complex* __restrict X, const Complex* __restrict A, const Complex* __restrict B,
                     Complex* __restrict S, Complex* __restrict D, int bins) noexcept
{
    for (int k = 0; k < bins; ++k)
    {
        const float sRe = X[k].re * B[k].re - X[k].im * B[k].im;
        const float sIm = X[k].re * B[k].im + X[k].im * B[k].re;
        // Forming A−B first lets D cost one complex multiply rather than two.
        const float re = A[k].re - B[k].re;
        const float im = A[k].im - B[k].im;
        const float dRe = X[k].re * re - X[k].im * im;
        const float dIm = X[k].re * im + X[k].im * re;
        S[k].re = accumulateS ? S[k].re + sRe : sRe;
        S[k].im = accumulateS ? S[k].im + sIm : sIm;
        D[k].re = accumulateD ? D[k].re + dRe : dRe;
        D[k].im = accumulateD ? D[k].im + dIm : dIm;
    }
}
} // namespace

void multiplySpectraChange (const Complex* X, const Complex* A, const Complex* B, Complex* S, Complex* D, int bins,
                            bool accumulateS, bool accumulateD) noexcept
{
    if (accumulateS)
        accumulateD ? changeProducts<true, true> (X, A, B, S, D, bins) : changeProducts<true, false> (X, A, B, S, D, bins);
    else
        accumulateD ? changeProducts<false, true> (X, A, B, S, D, bins) : changeProducts<false, false> (X, A, B, S, D, bins);
}
} // namespace vendrasolith
