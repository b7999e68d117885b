// Test side of the block format: a bit writer that builds exact streams,
// canonical codes from code lengths, block headers written field by field,
// and a member set up for the decoder straight from such bytes.
#ifndef ZEDEVU_TEST_DECODE_STREAM_WRITER_H
#define ZEDEVU_TEST_DECODE_STREAM_WRITER_H

#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "archive/archive.h"
#include "base/crc32.h"
#include "base/run_state.h"
#include "decode/decode.h"
#include "runner_engine.h"

namespace decode_test {

using Bytes = std::vector<uint8_t>;
using Lengths = std::vector<int>;

// Fields go in most significant bit first, with no alignment.
struct BitWriter {
    Bytes bytes;
    unsigned bit_count = 0;

    void put(uint32_t value, int width) {
        for (int bit = width - 1; bit >= 0; bit--) {
            if (bit_count % 8 == 0) bytes.push_back(0);
            if ((value >> bit) & 1) bytes.back() |= (uint8_t)(0x80 >> (bit_count % 8));
            bit_count++;
        }
    }
    void put_ones(int count) {
        for (int i = 0; i < count; i++) put(1, 1);
    }
};

// The canonical code of each symbol, right-aligned in its length: codes of
// one length are consecutive in symbol order and follow all shorter ones.
inline std::vector<uint32_t> canonical_codes(const Lengths &lengths) {
    std::vector<uint32_t> codes(lengths.size(), 0);
    uint32_t code = 0;
    for (int length = 1; length <= 16; length++) {
        for (size_t x = 0; x < lengths.size(); x++)
            if (lengths[x] == length) codes[x] = code++;
        code <<= 1;
    }
    return codes;
}

struct Code {
    Lengths lengths;
    std::vector<uint32_t> codes;
    explicit Code(const Lengths &l) : lengths(l), codes(canonical_codes(l)) {}
    void put(BitWriter &w, int symbol) const {
        if (lengths.at(symbol) == 0) throw std::logic_error("symbol without a code");
        w.put(codes[symbol], lengths[symbol]);
    }
};

// Complete codes over every symbol of each kind.
inline Lengths full_codelen_lengths() {  // 13 of length 4, 6 of length 5
    Lengths l(19, 4);
    for (int i = 13; i < 19; i++) l[i] = 5;
    return l;
}
inline Lengths full_litlen_lengths() {  // 2 of length 8, 508 of length 9
    Lengths l(510, 9);
    l[0] = l[1] = 8;
    return l;
}
inline Lengths full_position_lengths() {  // 15 of length 4, 2 of length 5
    Lengths l(17, 4);
    l[15] = l[16] = 5;
    return l;
}

// A small length: 0 to 6 in three bits, 7 and more as 111, a 1 bit per
// step above 7 and a closing 0 bit.
inline void put_small_length(BitWriter &w, int length) {
    if (length < 7) {
        w.put((uint32_t)length, 3);
        return;
    }
    w.put(7, 3);
    w.put_ones(length - 7);
    w.put(0, 1);
}

// The code-length code: count, the lengths, and after the third one the
// 2-bit count of zero lengths that follow it (here always 0).
inline void put_codelen_lengths(BitWriter &w, const Lengths &lengths) {
    w.put((uint32_t)lengths.size(), 5);
    for (size_t i = 0; i < lengths.size(); i++) {
        put_small_length(w, lengths[i]);
        if (i == 2) w.put(0, 2);
    }
}

inline void put_position_lengths(BitWriter &w, const Lengths &lengths) {
    w.put((uint32_t)lengths.size(), 5);
    for (int length : lengths) put_small_length(w, length);
}

// The literal/length lengths through the code-length code, each one as
// its own symbol (length + 2; a zero length as symbol 0).
inline void put_litlen_lengths(BitWriter &w, const Code &codelen, const Lengths &lengths) {
    w.put((uint32_t)lengths.size(), 9);
    for (int length : lengths) codelen.put(w, length == 0 ? 0 : length + 2);
}

struct Block {
    Code codelen{full_codelen_lengths()};
    Code litlen{full_litlen_lengths()};
    Code position{full_position_lengths()};

    void put_header(BitWriter &w, uint16_t size) const {
        w.put(size, 16);
        put_codelen_lengths(w, codelen.lengths);
        put_litlen_lengths(w, codelen, litlen.lengths);
        put_position_lengths(w, position.lengths);
    }
    void put_literal(BitWriter &w, int byte) const { litlen.put(w, byte); }
    // A match of length bytes from back + 1 bytes behind.
    void put_match(BitWriter &w, int length, uint32_t back) const {
        litlen.put(w, length + 253);
        int symbol = 0;
        while ((back >> symbol) != 0) symbol++;
        position.put(w, symbol);
        if (symbol > 1) w.put(back - (1u << (symbol - 1)), symbol - 1);
    }
};

// The current member: its data in a temporary file as the archive file,
// the header fields the decoder reads, no progress output.
struct MemberFixture {
    FILE *archive = nullptr;
    FILE *output = nullptr;

    explicit MemberFixture(const Bytes &data, int32_t original_size, uint8_t method = 1) {
        crc_make_table();
        archive = tmpfile();
        if (!data.empty()) fwrite(data.data(), 1, data.size(), archive);
        rewind(archive);
        archive_file = archive;
        run.state.output_file = nullptr;
        run.state.run_mode = 'T';
        member_header = MemberHeader();
        member_header.method = method;
        member_header.original_size = original_size;
        member_header.compressed_size = (int32_t)data.size();
        compressed_left = (int32_t)data.size();
        run.options = RunOptions();
        run.options.password = "";
        run.options.flag[switch_index('I')] = true;
        crc_register = 0xFFFFFFFFu;
        keystream_reset();
    }
    ~MemberFixture() {
        if (output) fclose(output);
        fclose(archive);
        archive_file = nullptr;
        run.state.output_file = nullptr;
    }
    void garble(const char *password, uint8_t modifier) {
        member_header.garbled = true;
        member_header.password_modifier = modifier;
        run.options.password = password;
        run.options.flag[switch_index('G')] = true;
    }
    void capture_output() {
        output = tmpfile();
        run.state.output_file = output;
    }
    Bytes written() {
        fflush(output);
        Bytes bytes((size_t)ftell(output));
        rewind(output);
        if (!bytes.empty() && fread(bytes.data(), 1, bytes.size(), output) != bytes.size()) throw std::runtime_error("read");
        return bytes;
    }
    long archive_position() const { return ftell(archive); }
};

// Inside a death test: what the module prints goes where the test reads it.
inline void stdout_to_stderr() {
    fflush(stdout);
    dup2(2, 1);
}

}  // namespace decode_test

#endif
