// Decompression: the bit input of a compressed member and the password
// keystream of garbled members.
#include <stdio.h>

#include "archive/archive.h"
#include "control/control.h"
#include "decode/bit_state.h"
#include "decode/decode.h"

BitReader bit_reader;
Keystream keystream;
InputChunk input_chunk;

void keystream_reset(void) { keystream.key_position = 0; }

// The password is never empty here: -g without text ends the run before
// any member, and a garbled member without -g is not decoded.
uint8_t keystream_apply(uint8_t b) {
    const char *password = run_options.password;
    uint8_t key = (uint8_t)(member_header.password_modifier + (uint8_t)password[keystream.key_position]);
    keystream.key_position++;
    if (!password[keystream.key_position]) keystream.key_position = 0;
    return (uint8_t)(b ^ key);
}

// The file ending inside the member's data is reported at once, as the
// stored copy does: read on as 0xFF bytes, a cut archive would end in a
// damaged table or, worse, in a complete file of wrong bytes.
void read_input_chunk(void) {
    uint16_t wanted = (uint16_t)(compressed_left < INPUT_CHUNK_SIZE ? compressed_left : INPUT_CHUNK_SIZE);
    input_chunk.next = 0;
    input_chunk.end = (uint16_t)fread(input_chunk.bytes, 1, wanted, run_state.archive_file);
    if (input_chunk.end == 0) fatal_error(ARCHIVE_READ_ERROR);
}

void finish_bit_input(void) {
    uint16_t unread = (uint16_t)(input_chunk.end - input_chunk.next);
    if (unread) fseek(run_state.archive_file, -(long)unread, SEEK_CUR);
    input_chunk.next = input_chunk.end = 0;
}

void init_bit_input(void) {
    input_chunk.next = input_chunk.end = 0;
    bit_reader.bit_buffer = 0;
    bit_reader.pending_byte = 0;
    bit_reader.pending_count = 0;
    fill_bits(16);
}

void fill_bits(int n) {
    BitState s = load_bit_state();
    consume_bits(s, (unsigned)n);
    store_bit_state(s);
}

uint16_t get_bits(int n) {
    BitState s = load_bit_state();
    uint16_t value = take_bits(s, (unsigned)n);
    store_bit_state(s);
    return value;
}

uint16_t decode_char(void) {
    BitState s = load_bit_state();
    uint16_t c = next_char(s);
    store_bit_state(s);
    return c;
}

uint16_t decode_position(void) {
    BitState s = load_bit_state();
    uint16_t value = next_position(s);
    store_bit_state(s);
    return value;
}
