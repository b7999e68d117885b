// Progress indication: the ratio of two 32-bit sizes in thousandths,
// computed without overflow.
#include "progress/progress.h"

int32_t wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static int32_t unsigned_half(int32_t value) { return (int32_t)((uint32_t)value >> 1); }

int32_t ratio_permille(int32_t part, int32_t whole) {
    for (int pass = 0; pass < 3; pass++) {
        if (part > 0x0CCCCCCC)  // the largest value whose tenfold fits in 31 bits
            whole /= 10;
        else
            part = (int32_t)((uint32_t)part * 10u);
    }
    if (wrap_add(part, unsigned_half(whole)) < part) {
        part = unsigned_half(part);
        whole = unsigned_half(whole);
    }
    if (whole == 0) return 0;
    int32_t sum = wrap_add(part, unsigned_half(whole));
    if (whole == -1) return (int32_t)(0u - (uint32_t)sum);  // the one quotient that would trap
    return sum / whole;
}
