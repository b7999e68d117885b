// Starting inputs of the decoder target, in its input form (a control
// byte, three bytes of original size, the member's data): packer-made data
// of each method, plain and garbled, text and binary, so that mutations
// start from streams that decode deep into their blocks.
//   decoder_seeds DIR
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "compressor.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: decoder_seeds DIR\n");
        return 1;
    }
    std::vector<uint8_t> text;
    for (unsigned i = 0; text.size() < 70000; i++) {
        char line[64];
        snprintf(line, sizeof line, "line %u of the seeds, %s\n", i * 7 % 1000, i % 3 ? "words" : "other words");
        text.insert(text.end(), line, line + strlen(line));
    }
    std::vector<uint8_t> mixed(40000);
    for (size_t i = 0; i < mixed.size(); i++) mixed[i] = (uint8_t)(i * i >> 7 ^ i / 300);
    int n = 0;
    for (const std::vector<uint8_t> *data : {&text, &mixed})
        for (int method = 1; method <= 3; method++)
            for (uint8_t control : {0, 1, 2}) {  // plain, garbled (with the target's password), text
                std::vector<uint8_t> packed = zuv::compress(data->data(), data->size(), method);
                if (control & 1)
                    for (size_t i = 0; i < packed.size(); i++) packed[i] ^= (uint8_t)(0x5A + "KEY"[i % 3]);
                size_t size = data->size() & 0x3FFFF;
                std::vector<uint8_t> input = {control, (uint8_t)size, (uint8_t)(size >> 8), (uint8_t)(size >> 16)};
                input.insert(input.end(), packed.begin(), packed.end());
                std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
                FILE *file = fopen(path.c_str(), "wb");
                if (!file || fwrite(input.data(), 1, input.size(), file) != input.size() || fclose(file) != 0) {
                    perror(path.c_str());
                    return 1;
                }
            }
    return 0;
}
