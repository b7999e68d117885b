// The packer of the DOS executables' images (dos/pack.cpp): whatever image
// the build hands it, up to the 65535 bytes the unpacker can address, must
// come back whole through the model of the unpacker, data without repeats
// must grow by little, and the check must refuse what does not give the
// image. The real
// unpacker in assembly runs in every DOS test, on the stub's own image.
#include <gtest/gtest.h>

#include <string>

#include "common/test_helpers.h"
#include "pack.h"

namespace {

using dos_pack::Bytes;

Bytes text_with_repeats(size_t size) {
    Bytes out;
    for (unsigned line = 0; out.size() < size; line++) {
        std::string text = "    movw %ax, item" + std::to_string(line % 37) + "(%bx)   # line " + std::to_string(line) + "\n";
        out.insert(out.end(), text.begin(), text.end());
    }
    out.resize(size);
    return out;
}

// An image and the most it may pack to: noise (where nothing repeats) by
// at most 2 % more than its size, what repeats to a fraction.
struct PackCase {
    const char *what;
    Bytes image;
    size_t packed_at_most;
};

size_t noise_bound(size_t size) { return size + size / 50 + 8; }

std::vector<PackCase> pack_cases() {
    Bytes all_values;
    for (int round = 0; round < 2; round++)
        for (int v = 0; v < 256; v++) all_values.push_back((uint8_t)v);
    Bytes runs;
    for (size_t length : {2, 3, 2047, 2048, 2049, 5000}) runs.insert(runs.end(), length, (uint8_t)length);
    Bytes beyond_reach = test_helpers::random_bytes(40000, 7);
    Bytes repeat(beyond_reach.begin(), beyond_reach.begin() + 20000);
    beyond_reach.insert(beyond_reach.end(), repeat.begin(), repeat.end());
    return {
        {"no bytes", {}, 8},
        {"one byte", {0x5A}, 8},
        {"every byte value twice", all_values, 300},
        {"runs about the longest match", runs, 60},
        {"a run of one byte", Bytes(5000, 0), 40},
        {"lines with repeats near and far", text_with_repeats(30000), 30000 / 5},
        {"noise, then a repeat beyond the 32 KiB reach", beyond_reach, noise_bound(beyond_reach.size())},
        {"the largest image, noise", test_helpers::random_bytes(65535, 11), noise_bound(65535)},
    };
}

// Every image unpacks to itself, packed no larger than its bound.
TEST(DosImagePack, EveryImageUnpacksToItselfWithinItsBound) {
    for (const PackCase &c : pack_cases()) {
        Bytes packed = dos_pack::pack(c.image);
        EXPECT_EQ(dos_pack::unpack(packed, c.image.size()), c.image) << c.what;
        EXPECT_LE(packed.size(), c.packed_at_most) << c.what;
    }
}

// The build's check refuses a packed form that does not give the image:
// one cut short, or with a bit changed in the code lengths in front or in
// the items behind them.
TEST(DosImagePack, TheCheckRefusesADamagedPackedForm) {
    Bytes image = text_with_repeats(20000);
    Bytes packed = dos_pack::pack(image);
    ASSERT_GT(packed.size(), 200u);
    auto flipped = [&](size_t at, uint8_t bit) {
        Bytes damaged = packed;
        damaged[at] ^= bit;
        return damaged;
    };
    struct Damage {
        const char *what;
        Bytes packed;
    } cases[] = {
        {"cut in half", Bytes(packed.begin(), packed.begin() + (long)packed.size() / 2)},
        {"a code length's bit", flipped(1, 0x10)},
        {"a code length's bit further on", flipped(40, 0x01)},
        {"an item's bit", flipped(packed.size() / 2, 0x04)},
        {"an item's bit near the end", flipped(packed.size() - 8, 0x80)},
    };
    for (const Damage &d : cases) EXPECT_NE(dos_pack::unpack(d.packed, image.size()), image) << d.what;
}

}  // namespace
