// The chain built for AVX2 and FMA. Only this file is compiled with those instruction sets;
// KalvoEffect runs it where the processor has both. Every function it compiles is either forced
// inline or an instance for Kalvo::Simd::Avx2, so none can stand in for a baseline one.
#define KALVO_CHAIN_KERNEL_ONLY 1
#include "ChainKernel.h"

#if ! KALVO_QUAD_AVX2
#error "ChainKernelWide.cpp is built with AVX2 and FMA"
#endif

namespace Kalvo::Chain
{
void runWide (KalvoEffect& e, double* left, double* right, int n, int first) noexcept { Kernel<Simd::Avx2>::run (e, left, right, n, first); }
} // namespace Kalvo::Chain
