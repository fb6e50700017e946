# Single-precision arithmetic in SSE registers for everything we build. With the i386 default,
# x87, intermediate results keep extra precision until the compiler spills them, so the same
# float expression (0.7f * 10 truncated, say) gives different results at different places.
# Every CPU that runs these servers has SSE2.
add_compile_options(-msse2 -mfpmath=sse)
