// Decompression: the bit input of a compressed member and the password
// keystream of garbled members.
#include <stdio.h>

#include "archive/archive.h"
#include "decode/bit_input.h"
#include "decode/decode.h"

void keystream_reset(Keystream &k, uint8_t modifier) {
    k.modifier = modifier;
    k.key_position = 0;
}

// Out of line: the loops call it for a byte at a time.
[[gnu::noinline]] uint8_t keystream_apply(Keystream &k, uint8_t b) {
    uint8_t key = (uint8_t)(k.modifier + (uint8_t)k.password[k.key_position]);
    k.key_position++;
    if (!k.password[k.key_position]) k.key_position = 0;
    return (uint8_t)(b ^ key);
}

void keystream_apply_to(Keystream &k, uint8_t *bytes, unsigned count) {
    for (unsigned i = 0; i < count; i++) bytes[i] = keystream_apply(k, bytes[i]);
}

// The file ending inside the member's data is reported as soon as it is
// read, as the stored copy does: read on as 0xFF bytes, a cut archive would
// end in a damaged table or, worse, in a complete file of wrong bytes. The
// data is read in order, so decrypting it here gives byte i key byte i.
// After a read error nothing more is read: the stream goes on with zero
// bytes until the loop that reads it looks at the status.
void read_input_chunk(Engine &e, BitInput &in) {
    int32_t rest = in.data_size - in.file_read;
    unsigned wanted = rest < (int32_t)in.chunk_size ? (unsigned)rest : in.chunk_size;
    in.next = 0;
    in.end = archive_read(e.archive, e.input_buffer, wanted);
    if (in.end != wanted) {
        note_failure(e.archive.status, ENGINE_READ_ERROR);
        in.end = 0;
        in.file_read = in.data_size;
        return;
    }
    in.file_read += (int32_t)wanted;
    if (in.garbled)
        keystream_apply_to(e.keystream, e.input_buffer, wanted);
}

BitReader bit_reader_of(const BitInput &in) {
    unsigned pending = (in.avail - 16) % 8;
    BitReader view;
    view.bit_buffer = look_ahead(in);
    view.pending_byte = (uint8_t)((uint8_t)(in.bits >> 40) & (uint8_t)(0xFF00u >> pending));
    view.pending_count = (uint8_t)pending;
    return view;
}

// Once the decoding has failed, compressed_left stays as the failure found
// it, whatever the loop takes before it looks at the status.
void store_bit_input(Engine &e, BitInput &in) {
    if (in.avail < 16) refill_bits(e, in);
    e.bit_input = in;
    uint32_t taken = bytes_taken(in);
    int32_t size = in.data_size;
    if (size > 0 && !e.archive.status) e.archive.compressed_left = taken >= (uint32_t)size ? 0 : (int32_t)((uint32_t)size - taken);
}

void check_zero_bytes_taken(Engine &e, BitInput &in) {
    if (in.avail < 16) refill_bits(e, in);
    uint32_t size = in.data_size > 0 ? (uint32_t)in.data_size : 0;
    if (bytes_taken(in) > size + ZERO_BYTES_ALLOWED) table_damaged(e);
}

// The bytes read from the file but not taken by the byte-by-byte count go
// back, so that the file stands compressed_left bytes before the data's end.
void finish_bit_input(Engine &e) {
    BitInput *in = &e.bit_input;
    int32_t size = in->data_size;
    if (size > 0) {
        int32_t unread = in->file_read - (size - e.archive.compressed_left);
        if (unread > 0) archive_seek(e.archive, -unread, SEEK_CUR);
    }
    in->next = in->end = 0;
    in->file_read = in->data_size = 0;
}

void init_bit_input(Engine &e) {
    BitInput in = BitInput();
    in.data_size = e.archive.compressed_left;
    in.chunk_size = PLAIN_CHUNK_SIZE;
    in.garbled = e.archive.member.garbled;
    refill_bits(e, in);
    store_bit_input(e, in);
}

void fill_bits(Engine &e, int n) {
    BitInput in = e.bit_input;
    skip_bits(e, in, (unsigned)n);
    store_bit_input(e, in);
}

uint16_t get_bits(Engine &e, int n) {
    BitInput in = e.bit_input;
    uint16_t value = read_bits(e, in, (unsigned)n);
    store_bit_input(e, in);
    return value;
}
