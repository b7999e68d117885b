// Decoder benchmark: the extractor's window decoder with its CRC-32 against
// zlib's inflate + crc32 and libdeflate on the same content, memory to
// memory, plus the packer's compressed sizes and speed against gzip -9.
// The CRC-32 alone is timed against zlib's crc32 and libdeflate's; decoding
// into a member file (on /dev/null) adds the data sink's writes, binary and
// text; the plain loop (the DOS build's) is timed too.
//
// Every figure of one file comes from the same rounds: each round runs
// every contender once, in turn, so that the machine's drift falls on all
// of them alike; a figure is the median of its rounds, with the best after
// it, and each contender is compared with its peers of the same rounds.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "base/crc32.h"
#include "base/run_state.h"
#include "bench_files.h"
#include "block_writer.h"
#include "compressor.h"
#include "decode/decode.h"
#include "output/run_engine.h"
#include "output/sink.h"

namespace {

// Goes to standard output with status 0 for --help, and to standard error with status 1 after an
// unknown option or when no file is named.
const char USAGE[] =
    "usage: decode_bench [OPTION]... FILE...\n"
    "Packs each FILE with the packer's methods and times the extractor's decoder\n"
    "and CRC-32 against zlib and libdeflate on the same content, in alternating\n"
    "rounds (median and best of the rounds, MB/s of original data).\n"
    "  --decode-only   pack with method 1 only, the method the decoder is timed on\n"
    "  --module-only   time the extractor's decoder alone (no peers, no sink)\n"
    "  --cache DIR     keep the method 1 data in DIR (FILE's name + .zuv1)\n"
    "  --blocks-of N   decode blocks of N literal codes each instead of method 1's\n"
    "                  data: the cost of the tables made at every block header\n"
    "  --tiny-blocks N also time FILE's first MiB as blocks of N literal codes each\n"
    "                  (7: new tables every 7 bytes) in the same rounds as method 1's\n"
    "                  data: the cost per byte of input and of output against it\n"
    "  --fast-loop F   the build of the fast loop to time: every (the plain x86-64\n"
    "                  one), bmi2 or bextr (default: the one for this processor)\n"
    "  --repeats N     rounds per file (default 7)\n"
    "  --help          this text\n";

using Clock = std::chrono::steady_clock;

// main fills in these settings before the first file is benched; the functions below only read
// them.
bool decode_only = false;
bool module_only = false;
const char *cache_dir = nullptr;
int repeats = 7;
// Zero turns this mode and the next one off. main accepts only positive values for them, so a
// count that is set can be used as a divisor or block length.
size_t blocks_of = 0;
size_t tiny_blocks = 0;
FastLoopForm fast_loop_form = FAST_LOOP_FOR_THIS_PROCESSOR;

// The steady clock never steps back, so a change of the system time cannot distort a figure.
// Everything inside run counts, including the CRC checks the contenders make.
double seconds_of(const std::function<void()> &run) {
    auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One contender of a file's rounds: what it runs and its times.
struct Contender {
    // Also the key by which report finds peers, so the strings in its peers list must match
    // exactly.
    std::string name;
    // The lambdas stored here capture by reference: the buffers, streams and decompressors they
    // use must stay alive until the last round is over.
    std::function<void()> run;
    std::vector<double> times;
    // Sorts a copy, so times keeps its round order. An even count gives the upper of the two
    // middle values: times 1, 2, 3, 4 give t[2], which is 3. At least one round must have run,
    // which main ensures by accepting only a positive --repeats.
    double median() const {
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }
    double best() const { return *std::min_element(times.begin(), times.end()); }
};

// Runs every contender once per round, in turn, for the given rounds.
void run_rounds(std::vector<Contender> &contenders, int rounds) {
    // Times are appended to what a contender already holds, so contenders start with an empty
    // list.
    for (int round = 0; round < rounds; round++)
        for (Contender &c : contenders) c.times.push_back(seconds_of(c.run));
}

// Each contender's rate; against each named peer, the ratio of the medians
// (above 1: the contender is faster).
void report(const std::vector<Contender> &contenders, size_t bytes, const std::vector<std::string> &peers) {
    for (const Contender &c : contenders) {
        // Bytes over seconds over 1e6: 50,000,000 bytes with a median of 0.1 s print as 500.0
        // MB/s.
        printf("  %-34s %9.1f MB/s (best %.1f)", c.name.c_str(), bytes / c.median() / 1e6, bytes / c.best() / 1e6);
        // A peer is compared with the other peers but not with itself. A median of 0.1 s against a
        // peer's 0.2 s prints x2.00. An empty peers list prints rates alone, and a name no
        // contender has is passed over.
        for (const Contender &peer : contenders)
            if (&peer != &c && std::find(peers.begin(), peers.end(), peer.name) != peers.end())
                printf("   x%.2f of %s", peer.median() / c.median(), peer.name.c_str());
        printf("\n");
    }
}

// Method 1 packed data from the cache, or packed now (and put there).
Bytes packed_method1(const char *path, const Bytes &data, double &pack_seconds) {
    std::string cached;
    if (cache_dir) {
        // Only the last part of the path names the cache entry: dir/a.txt becomes a.txt.zuv1 in
        // cache_dir.
        const char *slash = strrchr(path, '/');
        cached = std::string(cache_dir) + "/" + (slash ? slash + 1 : path) + ".zuv1";
        Bytes packed = read_whole_file(cached.c_str());
        // read_whole_file returns an empty vector for a missing file too, so an absent cache entry
        // falls through to packing.
        if (!packed.empty()) {
            // Zero tells bench_file that nothing was packed, and it then prints no packing speed.
            pack_seconds = 0;
            return packed;
        }
    }
    Bytes packed;
    // Only the compression is timed; writing the cache entry comes after the clock has stopped.
    pack_seconds = seconds_of([&] { packed = zuv::compress(data.data(), data.size(), 1); });
    if (cache_dir) std::ofstream(cached, std::ios::binary).write((const char *)packed.data(), (std::streamsize)packed.size());
    return packed;
}

// The data as literals only, a block header every `codes` of them.
Bytes literal_blocks(const Bytes &data, size_t codes) {
    zuv::BlockOutput output;
    for (size_t i = 0; i < data.size(); i++) {
        output.codes.push_back(zuv::literal_code(data[i]));
        if (output.codes.size() == codes) output.flush(true);
    }
    // Takes the literals left over from the last full block. With 20 bytes and codes 7, the loop
    // flushes after bytes 7 and 14, and the last 6 go out here.
    output.flush(true);
    output.bits.finish();
    return output.bits.out;
}

// The module decodes one member from a stream over the packed bytes into
// its data sink, which computes the CRC (no output file: the test path).
uint32_t module_decode(const Bytes &packed, size_t original_size, FILE *output = nullptr,
                       uint16_t file_type = TYPE_BINARY, bool plain = false) {
    // The member header is filled in by hand in the global run_engine, in place of one read from
    // an archive. Clearing it first keeps fields of the previous call out of this one.
    MemberHeader &member = run_engine.archive.member;
    memset(&member, 0, sizeof member);
    member.method = 1;
    member.file_type = file_type;
    // The header keeps sizes as int32_t, so both the original and the packed data must stay below
    // 2 GiB.
    member.original_size = (int32_t)original_size;
    member.compressed_size = (int32_t)packed.size();
    run_engine.archive.compressed_left = member.compressed_size;
    run.state.output_file = output;
    run.options.flag[switch_index('I')] = true;  // no percentages among the figures
    // The stream reads straight from packed's memory, which must therefore outlive it. The cast
    // only drops const for fmemopen's signature; mode "rb" does not write.
    FILE *stream = fmemopen((void *)packed.data(), packed.size(), "rb");
    // The stream uses this buffer until fclose, and setvbuf has to come before the first read.
    // Being static, it is shared by all calls, so they must not overlap.
    static char buffer[ARCHIVE_BUFFER_SIZE];
    setvbuf(stream, buffer, _IOFBF, sizeof buffer);
    attach_run_engine(stream);
    // Both loop settings are written on each call, so contenders using the plain loop and the fast
    // one can take turns within a round.
    run_engine.plain_loop_only = plain;
    run_engine.fast_loop_form = fast_loop_form;
    decode_member(run_engine);
    run_engine.plain_loop_only = false;
    fclose(stream);
    // The stream is closed, so the engine must not keep a pointer to it.
    run_engine.archive.file = nullptr;
    run.state.output_file = nullptr;
    // Pushes out what stdio still buffers, so that these writes count in this contender's time and
    // not in a later one's.
    if (output) fflush(output);
    // The engine holds the CRC register before its final inversion; inverting it gives the value
    // zlib's crc32 returns, which callers compare with.
    return ~run_engine.archive.crc;
}

// Raw deflate data, so that neither peer computes a checksum of its own
// besides the CRC-32 each is measured with.
Bytes zlib_compress(const Bytes &data, int level) {
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    // Negative window bits select raw deflate, with no zlib header or trailer; 15 means a 32 KiB
    // window. zlib_inflate must pass the same -15.
    deflateInit2(&stream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case for these settings, so the single deflate call with
    // Z_FINISH has room for everything. The buffer is cut to total_out afterwards.
    Bytes out(deflateBound(&stream, (uLong)data.size()));
    stream.next_in = (Bytef *)data.data();
    stream.avail_in = (uInt)data.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// out must already have the size of the original data, since it is not grown here. The return
// value is the number of bytes produced, and the caller computes its CRC over just those.
size_t zlib_inflate(const Bytes &packed, Bytes &out) {
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    inflateInit2(&stream, -15);
    stream.next_in = (Bytef *)packed.data();
    stream.avail_in = (uInt)packed.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    inflate(&stream, Z_FINISH);
    size_t size = stream.total_out;
    inflateEnd(&stream);
    return size;
}

// A wrong result is reported on standard error but does not stop the run: the round goes on and
// its time still counts.
void check(bool right, const char *who) {
    if (!right) fprintf(stderr, "%s: wrong result\n", who);
}

// Method 1's data and the first MiB as blocks of tiny_blocks literals, in
// the same rounds: each one's rates per byte of output and of input, and
// the tiny blocks' cost per byte against method 1's.
void time_tiny_blocks(const Bytes &data, const Bytes &packed, uint32_t expected_crc) {
    // At most 1,048,576 bytes; a shorter file is taken whole. The head needs its own CRC, as the
    // one passed in covers the full data.
    Bytes head(data.begin(), data.begin() + (long)std::min<size_t>(data.size(), 1 << 20));
    uint32_t head_crc = (uint32_t)crc32(0, head.data(), (uInt)head.size());
    Bytes tiny = literal_blocks(head, tiny_blocks);
    std::vector<Contender> decoders;
    decoders.push_back({"method 1", [&] { check(module_decode(packed, data.size()) == expected_crc, "method 1"); }, {}});
    decoders.push_back({"blocks of " + std::to_string(tiny_blocks) + " literals",
                        [&] { check(module_decode(tiny, head.size()) == head_crc, "tiny blocks"); }, {}});
    run_rounds(decoders, repeats);
    // These arrays run parallel to decoders: index 0 is method 1, index 1 the tiny blocks.
    const Bytes *inputs[] = {&packed, &tiny};
    size_t outputs[] = {data.size(), head.size()};
    for (int i = 0; i < 2; i++)
        printf("  %-28s %9.1f MB/s of output, %9.1f MB/s of input (%zu bytes in)\n", decoders[(size_t)i].name.c_str(),
               outputs[i] / decoders[(size_t)i].median() / 1e6, inputs[i]->size() / decoders[(size_t)i].median() / 1e6,
               inputs[i]->size());
    // Seconds per byte, because the two contenders handle different amounts of data. If method 1
    // takes 0.1 s for 100,000,000 bytes, that is 1 ns per byte; a tiny-block run at 10 ns per byte
    // then prints as x10.0.
    double normal_out = decoders[0].median() / outputs[0], tiny_out = decoders[1].median() / outputs[1];
    double normal_in = decoders[0].median() / packed.size(), tiny_in = decoders[1].median() / tiny.size();
    printf("  tiny blocks cost x%.1f per input byte, x%.1f per output byte of method 1's\n", tiny_in / normal_in,
           tiny_out / normal_out);
}

void bench_file(const char *path) {
    Bytes data = read_whole_file(path);
    printf("%s: %zu bytes\n", path, data.size());
    // zlib's CRC of the original data is the reference that the decoders of the whole file and the
    // CRC contenders are checked against.
    uint32_t expected_crc = (uint32_t)crc32(0, data.data(), (uInt)data.size());

    // Methods 2 and 3 are only packed, for their size and speed; the decoding rounds below belong
    // to method 1.
    for (int method = 1; method <= (decode_only || module_only ? 1 : 3); method++) {
        Bytes packed;
        double pack_seconds = 0;
        bool method_note = true;
        if (method == 1 && blocks_of) {
            packed = literal_blocks(data, blocks_of);
            // Rounds up to count a shorter last block: 20 bytes in blocks of 7 give 26 / 7 = 3.
            printf("  %zu blocks of %zu literals: %.3f of the original\n", (data.size() + blocks_of - 1) / blocks_of,
                   blocks_of, (double)packed.size() / data.size());
            method_note = false;
        } else if (method == 1)
            packed = packed_method1(path, data, pack_seconds);
        else
            pack_seconds = seconds_of([&] { packed = zuv::compress(data.data(), data.size(), method); });
        if (method_note) {
            printf("  zuv method %d: %.3f of the original", method, (double)packed.size() / data.size());
            if (pack_seconds > 0) printf(", packing %.1f MB/s", data.size() / pack_seconds / 1e6);
            printf("\n");
        }
        if (method != 1) continue;
        // Takes precedence over module_only and replaces the comparison with the peers. The loop
        // still goes on to pack methods 2 and 3 unless one of the two flags limits it to method 1.
        if (tiny_blocks) {
            time_tiny_blocks(data, packed, expected_crc);
            continue;
        }
        std::vector<Contender> decoders;
        decoders.push_back({"zedevu decode + CRC (method 1)",
                            [&] { check(module_decode(packed, data.size()) == expected_crc, "zedevu"); }, {}});
        if (module_only) {
            run_rounds(decoders, repeats);
            report(decoders, data.size(), {});
            continue;
        }
        // Both peers decode the level 6 data; the level 9 data serves only for its size.
        Bytes gzip6 = zlib_compress(data, 6), gzip9 = zlib_compress(data, 9);
        printf("  zlib -6: %.3f, -9: %.3f of the original\n", (double)gzip6.size() / data.size(),
               (double)gzip9.size() / data.size());
        // Allocated before the rounds so that its cost stays out of the times. zlib and libdeflate
        // can share it because contenders run one after another and each checks its output before
        // returning.
        Bytes out(data.size());
        libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
        // Writes to /dev/null are accepted and dropped, so the sink's own work is timed without
        // the speed of a disk.
        FILE *sink = fopen("/dev/null", "wb");
        decoders.push_back({"zlib", [&] {
                                size_t size = zlib_inflate(gzip6, out);
                                check(crc32(0, out.data(), (uInt)size) == expected_crc, "zlib");
                            }, {}});
        decoders.push_back({"libdeflate", [&] {
                                size_t size = 0;
                                libdeflate_deflate_decompress(decompressor, gzip6.data(), gzip6.size(), out.data(),
                                                              out.size(), &size);
                                check(libdeflate_crc32(0, out.data(), size) == expected_crc, "libdeflate");
                            }, {}});
        decoders.push_back({"zedevu plain loop (the DOS one)",
                            [&] { check(module_decode(packed, data.size(), nullptr, TYPE_BINARY, true) == expected_crc, "plain"); }, {}});
        decoders.push_back({"zedevu + sink to a file, binary",
                            [&] { check(module_decode(packed, data.size(), sink, TYPE_BINARY) == expected_crc, "sink"); }, {}});
        // Text output is held to the same CRC as binary, that of the original bytes.
        decoders.push_back({"zedevu + sink to a file, text",
                            [&] { check(module_decode(packed, data.size(), sink, TYPE_TEXT) == expected_crc, "sink"); }, {}});
        run_rounds(decoders, repeats);
        printf(" decoding, memory to memory (zlib and libdeflate: gzip -6 data, with their crc32):\n");
        report(decoders, data.size(), {"zlib", "libdeflate"});
        // The contenders hold references to sink and decompressor, so both are released only after
        // the rounds.
        fclose(sink);
        libdeflate_free_decompressor(decompressor);

        // The CRC-32 alone, in the blocks the sink gets.
        std::vector<Contender> crcs;
        crcs.push_back({"zedevu crc_update", [&] {
                            uint32_t crc = CRC_START;
                            // The register is carried from block to block and inverted once at the
                            // end. The length is passed as uint16_t, so WINDOW_SIZE has to fit in
                            // it; the last block is whatever remains.
                            for (size_t offset = 0; offset < data.size(); offset += WINDOW_SIZE)
                                crc_update(crc, data.data() + offset, (uint16_t)std::min<size_t>(WINDOW_SIZE, data.size() - offset));
                            check(~crc == expected_crc, "crc_update");
                        }, {}});
        crcs.push_back({"zlib crc32", [&] { check(crc32(0, data.data(), (uInt)data.size()) == expected_crc, "crc32"); }, {}});
        crcs.push_back({"libdeflate crc32",
                        [&] { check(libdeflate_crc32(0, data.data(), data.size()) == expected_crc, "libdeflate_crc32"); }, {}});
        run_rounds(crcs, repeats);
        printf(" CRC-32 alone:\n");
        report(crcs, data.size(), {"zlib crc32", "libdeflate crc32"});
    }
}

}  // namespace

int main(int argc, char **argv) {
    int first = 1;
    // Options must come before the files: the first argument that is not one ends the loop. An
    // option whose value is missing, or not positive where a count is needed, matches no branch
    // above and is refused as unknown.
    for (; first < argc; first++) {
        if (strcmp(argv[first], "--help") == 0) {
            fputs(USAGE, stdout);
            return 0;
        } else if (strcmp(argv[first], "--decode-only") == 0) {
            decode_only = true;
        } else if (strcmp(argv[first], "--module-only") == 0) {
            module_only = true;
        } else if (strcmp(argv[first], "--cache") == 0 && first + 1 < argc) {
            cache_dir = argv[++first];
        } else if (strcmp(argv[first], "--blocks-of") == 0 && first + 1 < argc && atoi(argv[first + 1]) > 0) {
            blocks_of = (size_t)atoi(argv[++first]);
        } else if (strcmp(argv[first], "--tiny-blocks") == 0 && first + 1 < argc && atoi(argv[first + 1]) > 0) {
            tiny_blocks = (size_t)atoi(argv[++first]);
        } else if (strcmp(argv[first], "--fast-loop") == 0 && first + 1 < argc) {
            const char *form = argv[++first];
            fast_loop_form = strcmp(form, "every") == 0  ? FAST_LOOP_FOR_EVERY_PROCESSOR
                             : strcmp(form, "bmi2") == 0 ? FAST_LOOP_WITH_BMI2
                             : strcmp(form, "bextr") == 0 ? FAST_LOOP_WITH_BEXTR
                                                          : FAST_LOOP_FOR_THIS_PROCESSOR;
            // An unrecognized word has been mapped to FAST_LOOP_FOR_THIS_PROCESSOR, so this one
            // test refuses both misspelled forms and those this processor cannot run.
            if (!fast_loop_form_runs(fast_loop_form) || fast_loop_form == FAST_LOOP_FOR_THIS_PROCESSOR) {
                fprintf(stderr, "decode_bench: no such fast loop here: %s\n", form);
                return 1;
            }
        } else if (strcmp(argv[first], "--repeats") == 0 && first + 1 < argc && atoi(argv[first + 1]) > 0) {
            repeats = atoi(argv[++first]);
        } else if (argv[first][0] == '-' && argv[first][1]) {
            fprintf(stderr, "decode_bench: unknown option %s\n%s", argv[first], USAGE);
            return 1;
        } else {
            break;
        }
    }
    if (argc <= first) {
        fputs(USAGE, stderr);
        return 1;
    }
    // Done once, before any file, as the CRC code timed and checked below needs its table.
    crc_make_table();
    for (int i = first; i < argc; i++) {
        // Refusing empty files here keeps bench_file from dividing by a size of zero. The first
        // such file ends the run; results of earlier files are already printed.
        if (read_whole_file(argv[i]).empty()) {
            fprintf(stderr, "decode_bench: cannot read %s (or it is empty)\n", argv[i]);
            return 1;
        }
        bench_file(argv[i]);
    }
    return 0;
}
