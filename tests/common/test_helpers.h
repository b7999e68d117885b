// Helpers that the unit, end-to-end and DOSBox tests share: reproducible
// random data, and a generator whose seed is printed so that a failing run
// can be repeated.
#ifndef ZEDEVU_TEST_HELPERS_H
#define ZEDEVU_TEST_HELPERS_H

#include <stddef.h>
#include <stdint.h>

#include <iostream>
#include <random>
#include <vector>

namespace test_helpers {

// n bytes drawn from a generator seeded with seed: the same bytes in every
// run.
inline std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(n);
    for (uint8_t &b : out) b = (uint8_t)random();
    return out;
}

// A generator with a fresh seed, printed with the test's name.
inline std::mt19937 seeded_generator(const char *test_name) {
    unsigned seed = std::random_device{}();
    std::cout << test_name << " seed " << seed << "\n";
    return std::mt19937(seed);
}

}  // namespace test_helpers

#endif
