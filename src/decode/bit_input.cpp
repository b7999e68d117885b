// Decompression: the bit input of a compressed member and the password
// keystream of garbled members.
#include <stdio.h>

#include "archive/archive.h"
#include "control/report.h"
#include "control/run_state.h"
#include "decode/bit_input.h"
#include "decode/decode.h"

BitReader bit_reader;
Keystream keystream;
BitInput bit_input;
uint8_t input_buffer[INPUT_BUFFER_SIZE];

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

void keystream_apply_to(uint8_t *bytes, unsigned count) {
    for (unsigned i = 0; i < count; i++) bytes[i] = keystream_apply(bytes[i]);
}

// The file ending inside the member's data is reported as soon as it is
// read, as the stored copy does: read on as 0xFF bytes, a cut archive would
// end in a damaged table or, worse, in a complete file of wrong bytes. The
// data is read in order, so decrypting it here gives byte i key byte i.
void read_input_chunk(BitInput &in) {
    int32_t rest = in.data_size - in.file_read;
    unsigned wanted = rest < (int32_t)in.chunk_size ? (unsigned)rest : in.chunk_size;
    in.next = 0;
    in.end = (unsigned)fread(input_buffer, 1, wanted, run_state.archive_file);
    if (in.end != wanted) fatal_error(ARCHIVE_READ_ERROR);
    in.file_read += (int32_t)wanted;
    if (in.garbled)
        keystream_apply_to(input_buffer, wanted);
}

void store_bit_input(BitInput &in) {
    if (in.avail < 16) refill_bits(in);
    bit_input = in;
    unsigned beyond = in.avail - 16;
    unsigned pending = beyond % 8;
    bit_reader.bit_buffer = look_ahead(in);
    bit_reader.pending_byte = (uint8_t)((uint8_t)(in.bits >> 40) & (uint8_t)(0xFF00u >> pending));
    bit_reader.pending_count = (uint8_t)pending;
    uint32_t taken = bytes_taken(in);
    int32_t size = in.data_size;
    if (size > 0) compressed_left = taken >= (uint32_t)size ? 0 : (int32_t)((uint32_t)size - taken);
}

void check_zero_bytes_taken(BitInput &in) {
    if (in.avail < 16) refill_bits(in);
    uint32_t size = in.data_size > 0 ? (uint32_t)in.data_size : 0;
    if (bytes_taken(in) > size + ZERO_BYTES_ALLOWED) table_damaged();
}

// The bytes read from the file but not taken by the byte-by-byte count go
// back, so that the file stands compressed_left bytes before the data's end.
void finish_bit_input(void) {
    BitInput *in = &bit_input;
    int32_t size = in->data_size;
    if (size > 0) {
        int32_t unread = in->file_read - (size - compressed_left);
        if (unread > 0) archive_seek(-unread, SEEK_CUR);
    }
    in->next = in->end = 0;
    in->file_read = in->data_size = 0;
}

void init_bit_input(void) {
    BitInput in = BitInput();
    in.data_size = compressed_left;
    in.chunk_size = PLAIN_CHUNK_SIZE;
    in.garbled = member_header.garbled;
    refill_bits(in);
    store_bit_input(in);
}

void fill_bits(int n) {
    BitInput in = bit_input;
    skip_bits(in, (unsigned)n);
    store_bit_input(in);
}

uint16_t get_bits(int n) {
    BitInput in = bit_input;
    uint16_t value = read_bits(in, (unsigned)n);
    store_bit_input(in);
    return value;
}
