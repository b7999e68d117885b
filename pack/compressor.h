// The packer's compressor for the block format (methods 1 to 3), fed in
// pieces: memory stays bounded by the window, the parser's working set and
// a buffer of about a megabyte, whatever the input's size.
#ifndef ZUV_COMPRESSOR_H
#define ZUV_COMPRESSOR_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zuv {

struct CompressorState;

// Takes the input in pieces of any size; the compressed bytes gather in
// output(), from which the caller may take them at any time. The bytes in
// all are exactly the ones the extractor's decoder takes.
struct Compressor {
    // method: 1 best ratio, 2 medium, 3 fastest. The expected size only
    // sizes the first buffer; any amount of input may come.
    explicit Compressor(int method, uint64_t expected_size = UINT64_MAX);
    ~Compressor();
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    void write(const uint8_t *data, size_t size);
    // After the last piece: the rest of the output.
    void finish();
    std::vector<uint8_t> &output();
    uint64_t input_size() const;

  private:
    std::unique_ptr<CompressorState> state;
};

// The whole input at once.
std::vector<uint8_t> compress(const uint8_t *data, size_t size, int method);

// Code lengths of a Huffman code for these symbol frequencies, limited to 16
// bits; unused symbols get 0, and a lone used symbol gets 1.
std::vector<uint8_t> limited_code_lengths(const std::vector<uint32_t> &freq);

}  // namespace zuv

#endif
