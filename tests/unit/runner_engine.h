// The tests of the engine's pieces reach them through the runner's one
// engine, as the runner does: its records by the names they are read by in
// the tests, and each operation on run_engine with a failure ending the run
// (its message and exit code 1) exactly where the runner ends it.
#ifndef ZEDEVU_TEST_RUNNER_ENGINE_H
#define ZEDEVU_TEST_RUNNER_ENGINE_H

#include <stdio.h>

#include "base/crc32.h"
#include "base/run_state.h"
#include "decode/bit_input.h"
#include "decode/decode.h"
#include "output/output.h"
#include "output/run_engine.h"

inline MemberHeader &member_header = run_engine.archive.member;
inline int32_t &compressed_left = run_engine.archive.compressed_left;
inline uint32_t &crc_register = run_engine.archive.crc;
inline FILE *&archive_file = run_engine.archive.file;
// The byte-by-byte reader's view, as every operation below leaves it.
inline BitReader bit_reader;
inline Keystream &keystream = run_engine.keystream;
inline DecodeTables &decode_tables = run_engine.tables;
inline uint8_t (&window)[WINDOW_SIZE] = run_engine.window;
inline bool &plain_loop_only = run_engine.plain_loop_only;
inline FastLoopForm &fast_loop_form = run_engine.fast_loop_form;

// The runner's host for its decoded bytes and progress, and the
// keystream's password and modifier as the run and the header have them.
inline Engine &runner(void) {
    attach_run_engine(run_engine.archive.file);
    run_engine.keystream.password = run.options.password;
    run_engine.keystream.modifier = member_header.password_modifier;
    return run_engine;
}
inline void end_run_on_failure(void) { stop_on_failure(); }
// The same after an operation on the bit input, which the view follows.
inline void end_run_on_failure_or_view(void) {
    end_run_on_failure();
    bit_reader = bit_reader_of(run_engine.bit_input);
}

inline void crc_update(const uint8_t *block, uint16_t length) { crc_update(crc_register, block, length); }
inline void locate_archive(void) {
    locate_archive(run_engine.archive);
    stop_on_failure();
}
inline int read_member_header(int main_header) {
    int got = read_member_header(run_engine.archive, main_header != 0);
    end_run_on_failure();
    return got;
}
inline void keystream_reset(void) { keystream_reset(runner().keystream, member_header.password_modifier); }
inline uint8_t keystream_apply(uint8_t b) { return keystream_apply(runner().keystream, b); }
inline void init_bit_input(void) {
    init_bit_input(runner());
    end_run_on_failure_or_view();
}
inline void fill_bits(int n) {
    fill_bits(runner(), n);
    end_run_on_failure_or_view();
}
inline uint16_t get_bits(int n) {
    uint16_t value = get_bits(runner(), n);
    end_run_on_failure_or_view();
    return value;
}
inline uint16_t decode_char(void) {
    uint16_t c = decode_char(runner());
    end_run_on_failure_or_view();
    return c;
}
inline uint16_t decode_position(void) {
    uint16_t value = decode_position(runner());
    end_run_on_failure_or_view();
    return value;
}
// The walk by the reader's view.
inline uint16_t walk_tree(uint16_t c, int symbol_count, unsigned mask) {
    uint16_t symbol = walk_tree(run_engine, c, symbol_count, mask, bit_reader.bit_buffer);
    end_run_on_failure();
    return symbol;
}
inline void make_decode_table(int symbol_count, const uint8_t *lengths, int table_bits, uint16_t *table,
                              unsigned table_size) {
    make_decode_table(run_engine, symbol_count, lengths, table_bits, table, table_size);
    end_run_on_failure();
}
inline void reset_decode_tables(void) {
    run_engine.tables = DecodeTables();
    run_engine.litlen_table_behind = false;
}
inline void decode_lzh(void) {
    decode_lzh(runner());
    end_run_on_failure_or_view();
}
inline void copy_stored(void) {
    copy_stored(runner());
    end_run_on_failure_or_view();
}
// A decoded block as the decoders hand it on: through the CRC to the sink.
inline void output_block(const uint8_t *block, uint16_t length) {
    crc_update(block, length);
    sink_block(0, block, length);
}

#endif
