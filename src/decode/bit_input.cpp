// Decompression: the bit input of a compressed member and the password
// keystream of garbled members.
#include <stdio.h>

#include "archive/archive.h"
#include "control/run_state.h"
#include "decode/decode.h"

BitReader bit_reader;
Keystream keystream;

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

// A negative compressed_left (a damaged size of 2^31 or more) counts as
// nothing left, like the stored copy treats it.
static uint8_t fetch_compressed_byte(void) {
    uint8_t b = 0;
    if (compressed_left > 0) {
        compressed_left--;
        b = (uint8_t)getc(run_state.archive_file);  // EOF gives 0xFF; the damage shows later
    }
    return member_header.garbled ? keystream_apply(b) : b;
}

// Called only when the pending bits do not cover the request: they go in
// first, then whole bytes, then the top bits of the last byte taken.
void fill_bits_from_stream(int n) {
    BitReader *in = &bit_reader;
    uint32_t bits = (uint32_t)in->bit_buffer << in->pending_count | (uint32_t)(in->pending_byte >> (8 - in->pending_count));
    n -= in->pending_count;
    for (;;) {
        uint8_t b = fetch_compressed_byte();
        if (n <= 8) {
            bits = bits << n | (uint32_t)(b >> (8 - n));
            in->bit_buffer = (uint16_t)bits;
            in->pending_byte = (uint8_t)(b << n);
            in->pending_count = (uint8_t)(8 - n);
            return;
        }
        bits = bits << 8 | b;
        n -= 8;
    }
}

void init_bit_input(void) {
    bit_reader.bit_buffer = 0;
    bit_reader.pending_byte = 0;
    bit_reader.pending_count = 0;
    fill_bits(16);
}

uint16_t get_bits(int n) {
    uint16_t value = (uint16_t)(n ? bit_reader.bit_buffer >> (16 - n) : 0);
    fill_bits(n);
    return value;
}
