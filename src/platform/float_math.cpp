// The module computes HUD positions, beam lives and ESP geometry in single precision and must
// get the same results wherever the compiler keeps its intermediates (see
// cmake/VantorelFloatingPoint.cmake).
#if !defined(__SSE2_MATH__)
#error "build with SSE2 floating point (-msse2 -mfpmath=sse): x87 extra precision changes float results"
#endif
