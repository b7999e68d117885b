// Decompression: bit input with the password keystream, the Huffman code
// tables of the block format, the sliding-window decoder and the stored
// copy; and the engine's record, which holds their state and the archive's.
#ifndef ZEDEVU_DECODE_H
#define ZEDEVU_DECODE_H

#include <stdint.h>
#include <string.h>

#include "archive/archive.h"
#include "envelope/envelope.h"
#include "platform_limits.h"
// WINDOW_SIZE, MIN_MATCH, the symbol counts and MAX_CODE_LENGTH.
#include "format/block_format.h"

enum {
    FAST_COPY_LIMIT = WINDOW_SIZE - 257,
    LITLEN_TABLE_BITS = 12,
    SMALL_TABLE_BITS = 8,
    TREE_SLOTS = 2 * LITLEN_SYMBOLS - 1
};

#if PLATFORM_FAST_DECODE
#include "decode/fast_tables.h"
#endif

// The byte-by-byte reader's state, as bit_reader_of derives it from the
// bit input after any operation: bit_buffer holds the next 16 bits of the
// stream, the next bit in bit 15; pending_byte holds the pending_count (0 to
// 7) bits of the last byte taken that have not entered bit_buffer yet,
// left-aligned, with zero bits below them.
struct BitReader {
    uint16_t bit_buffer;
    uint8_t pending_byte;
    uint8_t pending_count;
};

// The password stream of a garbled member: byte i of its data is XORed with
// modifier + password[i mod the password's length]. No garbled member is
// decoded with an empty password: the runner ends the run on -g without
// text and refuses a garbled member without -g, the reader refuses it
// without a password.
struct Keystream {
    const char *password;
    uint8_t modifier;
    uint16_t key_position;
};

// 13311 bytes: the tables of the current block, rebuilt at every block header.
struct DecodeTables {
    uint8_t litlen_len[LITLEN_SYMBOLS];
    uint16_t litlen_table[1 << LITLEN_TABLE_BITS];
    uint8_t small_len[CODELEN_SYMBOLS];
    uint16_t small_table[1 << SMALL_TABLE_BITS];
    uint16_t tree_left[TREE_SLOTS];
    uint16_t tree_right[TREE_SLOTS];
    uint16_t block_codes_left;
};
static_assert(sizeof(DecodeTables) == 13312, "13311 bytes of fields and one of padding, in the DOS data segment");

// The member's data is read from the archive into input_buffer, a chunk at
// a time and never beyond the data. The plain loop reads chunks of 64
// bytes on both builds, so that a file that ends inside the data fails at
// the same point on both, with the same progress shown before; natively
// the fast loop reads the whole buffer at once, and it is used only for a
// member whose data the file holds in full (see decode_lzh).
enum {
    PLAIN_CHUNK_SIZE = 64,
    INPUT_BUFFER_SIZE = PLATFORM_FAST_DECODE ? 65536 : PLAIN_CHUNK_SIZE
};

// The bit input of one compressed member, one record (Engine::bit_input,
// and local copies of it in the decoding loops, which keep it in
// registers).
//
// bits holds the next bits of the stream left-aligned, the next bit in bit
// 63; avail of them are counted (0 to 64). Below the counted bits lie zero
// bits or, after a refill of whole words, the true bits of the bytes that
// follow, so that a refill may OR them in again. input_buffer[next] is the
// next byte to enter bits, and end the count of bytes read into the buffer;
// a garbled member's bytes are decrypted as they are read into it. fetched
// counts the bytes put into bits since init_bit_input; data_size is
// compressed_left at init_bit_input, and file_read the bytes of the data
// read from the file. Past the data the stream goes on with zero bytes,
// counted in fetched but never stored, each through the keystream for a
// garbled member; the file ending before the data does is a read error, at
// the chunk that cannot be read whole.
//
// The byte-by-byte reader (BitReader) is a view of this (bit_reader_of):
// with A of at least 16 bits counted, it has taken fetched - (A - 16) / 8
// bytes and holds (A - 16) mod 8 of them pending; bit_buffer is the top 16
// bits, and compressed_left follows from the bytes taken. Fetching ahead
// changes nothing else: byte i of the member always gets key byte i, and
// the zero bytes past the data are the same whenever fetched.
struct BitInput {
    uint64_t bits;
    unsigned avail;
    unsigned next, end;
    uint32_t fetched;
    int32_t data_size;
    int32_t file_read;
    unsigned chunk_size;
    bool garbled;
};

// The count of each code length of the last complete literal/length code
// left to the fast loop (see read_block_header), in each quarter of the
// symbols: symbols q * LITLEN_QUARTER up to the next quarter's.
enum { LITLEN_QUARTERS = 4, LITLEN_QUARTER = (LITLEN_SYMBOLS + 3) / 4 };

// Which build of the native fast loop decodes: the one for this processor,
// or a given one (tests and fuzzers compare them), if the processor runs it.
enum FastLoopForm : uint8_t {
    FAST_LOOP_FOR_THIS_PROCESSOR,
    FAST_LOOP_FOR_EVERY_PROCESSOR,
    FAST_LOOP_WITH_BMI2,
    FAST_LOOP_WITH_BEXTR
};

// Where the decoded bytes go, and who hears of progress: the caller's.
// block takes every filled window (after the CRC has taken it) and answers
// ENGINE_OK, or the status that ends the member; progress hears the bytes
// produced so far at each window and at the start.
struct EngineHost {
    EngineStatus (*block)(void *context, const uint8_t *bytes, uint16_t length);
    void (*progress)(void *context, int32_t bytes_done);
    void *context;
};

// The engine's whole state: the archive being read, the bit input and its
// keystream, the block's tables, the window and the buffers, the choice of
// loop. Zeroed it is the state of a run's start. It holds no pointer into
// itself, except that archive.member.base_name points into archive.member.
// The reader sets a new engine up in parts instead of zeroing it, by
// ranges of this record (src/reader/reader.cpp): the order of its parts
// and the buffers at their ends matter there.
struct Engine {
    ArchiveInput archive;
    EngineHost host;
    Keystream keystream;
    BitInput bit_input;
    DecodeTables tables;
    uint16_t litlen_counts[LITLEN_QUARTERS][MAX_CODE_LENGTH + 1];
    // Natively, beside those counts: the symbols that have a code, in
    // symbol order, as the header gave their lengths.
    uint16_t coded_litlen[PLATFORM_FAST_DECODE ? LITLEN_SYMBOLS : 1];
    uint16_t coded_litlen_count;
    // Natively the fast loop makes its entries for an exactly complete
    // literal/length code straight from the lengths, and litlen_table and
    // the tree are then not made for it: they stay behind, as these
    // lengths, until a later set or the plain loop needs them.
    bool litlen_table_behind;
    uint8_t behind_lengths[PLATFORM_FAST_DECODE ? LITLEN_SYMBOLS : 1];
    // The last WINDOW_SIZE bytes produced, and at the same time the buffer
    // that goes to the sink whenever it fills. Kept from member to member.
    uint8_t window[WINDOW_SIZE];
    uint8_t input_buffer[INPUT_BUFFER_SIZE];
    // Natively: decode with the plain loop of the DOS build, as a member
    // whose data the file does not hold in full always is (tests and
    // fuzzers compare the two loops through it).
    bool plain_loop_only;
    FastLoopForm fast_loop_form;
#if PLATFORM_FAST_DECODE
    FastState fast;
#endif
    // The envelope's pass over the file reads into this.
    uint8_t digest_block[DIGEST_READ_BLOCK];
};

// The member whose header was read last, decoded: every byte through the
// CRC (archive.crc, started here) to host.block. Nothing for a directory.
// The file then stands compressed_left bytes before the data's end.
EngineStatus decode_member(Engine &e);

void init_bit_input(Engine &e);
// Gives back to the archive the member bytes read ahead but not taken, so
// that it stands compressed_left bytes before the end of the member's data.
void finish_bit_input(Engine &e);
// The byte-by-byte reader's view of a stored bit input (store_bit_input
// leaves at least 16 bits counted).
BitReader bit_reader_of(const BitInput &in);
void fill_bits(Engine &e, int n);
uint16_t get_bits(Engine &e, int n);
// Back to key byte 0 of the password its owner set, for a member of this
// modifier.
void keystream_reset(Keystream &k, uint8_t modifier);
uint8_t keystream_apply(Keystream &k, uint8_t b);
// The member bytes read in order, garbled ones, each with its key byte.
void keystream_apply_to(Keystream &k, uint8_t *bytes, unsigned count);

uint16_t decode_char(Engine &e);
uint16_t decode_position(Engine &e);
// Follows the tree below a table entry c that holds a node, by the bits of
// look_ahead (the next 16 bits of the stream); mask is the bit just below
// the table's index bits. A walk that runs out of bits (damaged data) is a
// damaged table: symbol 0, and the status says so.
uint16_t walk_tree(Engine &e, uint16_t c, int symbol_count, unsigned mask, uint16_t look_ahead);
// The walk without its failure: the symbol, or -1 where it runs out.
int follow_tree(const DecodeTables &t, unsigned c, unsigned symbol_count, unsigned mask, unsigned look_ahead);
// A damaged table: the member's decoding ends at its next test.
inline void table_damaged(Engine &e) { note_failure(e.archive.status, ENGINE_DAMAGED_TABLE); }
// A block header, read from bit_input. With fast_entries (the fast loop's
// headers), a literal/length code that is exactly complete gets no
// litlen_table: the result says so, and litlen_counts and coded_litlen
// hold its counts and its symbols.
bool read_block_header(Engine &e, bool fast_entries);
void make_decode_table(Engine &e, int symbol_count, const uint8_t *lengths, int table_bits, uint16_t *table,
                       unsigned table_size);

void start_decode(Engine &e);
void decode_lzh(Engine &e);
void copy_stored(Engine &e);

bool fast_loop_form_runs(FastLoopForm form);

#endif
