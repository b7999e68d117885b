// Writes a DOS executable: a 32-byte MZ header in front of the flat image
// that objcopy made from the linked ELF file, or, given the unpacker too, in
// front of the unpacker and the packed image (the stub must stay small; the
// packed form is described in pack.h, how it is unpacked in unpack.S).
//
//   zedevu_mz [--self-extracting] ELF IMAGE OUTPUT [UNPACKER]
//
// The header takes two symbols of the link (see zedevu.ld): __data_paragraph,
// where the data segment starts, and __bss_end, how much of it the program
// uses. The loader is asked for exactly the code and one 64 KiB data
// segment, so that the rest of memory stays free for the display program.
// There are no relocations: the start-up code finds its data segment from CS.
//
// With --self-extracting, the reserved bytes at offset 1Ch carry the marker
// "ZDVU", by which a binfmt_misc rule can tell our stubs from other MZ
// files (magic "MZ" at 0 and "ZDVU" at 28); only the stub gets it, since
// a file with it is handed to zedevu, which runs self-extracting files only.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t HEADER_SIZE = 32;
constexpr char MARKER[4] = {'Z', 'D', 'V', 'U'};
constexpr uint16_t STACK_TOP = 0xFFFC;

bool read_file(const char *path, Bytes &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

uint32_t le32(const Bytes &b, size_t at) {
    return at + 4 > b.size() ? 0 : b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint16_t le16(const Bytes &b, size_t at) { return at + 2 > b.size() ? 0 : (uint16_t)(b[at] | b[at + 1] << 8); }

// The value of a symbol in an ELF32 file's symbol table; false when absent.
bool elf_symbol(const Bytes &elf, const std::string &name, uint32_t &value) {
    if (elf.size() < 52 || std::memcmp(elf.data(), "\x7f" "ELF\x01\x01", 6) != 0) return false;
    uint32_t section_table = le32(elf, 32);
    uint16_t entry_size = le16(elf, 46), count = le16(elf, 48);
    for (uint16_t i = 0; i < count; i++) {
        size_t section = section_table + (size_t)i * entry_size;
        if (le32(elf, section + 4) != 2) continue;  // SHT_SYMTAB
        uint32_t offset = le32(elf, section + 16), size = le32(elf, section + 20);
        uint32_t strings_index = le32(elf, section + 24);
        size_t strings = le32(elf, section_table + (size_t)strings_index * entry_size + 16);
        for (uint32_t at = offset; at + 16 <= offset + size && at + 16 <= elf.size(); at += 16) {
            size_t name_at = strings + le32(elf, at);
            if (name_at < elf.size() && name == reinterpret_cast<const char *>(&elf[name_at])) {
                value = le32(elf, at + 4);
                return true;
            }
        }
    }
    return false;
}

void put16(Bytes &b, size_t at, uint32_t value) {
    b[at] = (uint8_t)value;
    b[at + 1] = (uint8_t)(value >> 8);
}

// Offsets of the unpacker's fields (unpack.S) and the room it leaves: the
// copy ends below the top 0x40 paragraphs of the block, where DOS 2.11 keeps
// the program's path, the decoding tables (as many paragraphs as the
// unpacker says) lie just below the copy and the unpacker's stack of a few
// words below them.
constexpr size_t COPY_PARAGRAPH_AT = 2, COPY_WORDS_AT = 4, IMAGE_END_AT = 6, MAIN_SYMBOLS_AT = 8, TABLE_PARAGRAPHS_AT = 10;
constexpr uint32_t TOP_KEPT_PARAGRAPHS = 0x40, STACK_ROOM = 256;

}  // namespace

int main(int argc, char **argv) {
    bool self_extracting = argc > 1 && std::strcmp(argv[1], "--self-extracting") == 0;
    if (self_extracting) {
        argv++;
        argc--;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: zedevu_mz [--self-extracting] ELF IMAGE OUTPUT [UNPACKER]\n");
        return 2;
    }
    Bytes elf, image;
    uint32_t data_paragraph = 0, bss_end = 0;
    if (!read_file(argv[1], elf) || !read_file(argv[2], image)) {
        std::fprintf(stderr, "zedevu_mz: cannot read the link output\n");
        return 1;
    }
    if (!elf_symbol(elf, "__data_paragraph", data_paragraph) || !elf_symbol(elf, "__bss_end", bss_end)) {
        std::fprintf(stderr, "zedevu_mz: %s lacks __data_paragraph or __bss_end\n", argv[1]);
        return 1;
    }
    uint32_t needed_paragraphs = data_paragraph + 0x1000;  // code, then 64 KiB of data
    uint32_t stack_segment = data_paragraph, stack_pointer = STACK_TOP;
    if (argc == 5) {
        Bytes unpacker;
        if (!read_file(argv[4], unpacker) || unpacker.size() < 12 || unpacker.size() % 2) {
            std::fprintf(stderr, "zedevu_mz: cannot read the unpacker %s\n", argv[4]);
            return 1;
        }
        if (le16(unpacker, MAIN_SYMBOLS_AT) != dos_pack::MAIN_SYMBOLS) {
            std::fprintf(stderr, "zedevu_mz: the unpacker's codes are not the packer's\n");
            return 1;
        }
        if (image.size() > 0xFFFF) {
            std::fprintf(stderr, "zedevu_mz: the image is too large to pack\n");
            return 1;
        }
        Bytes packed = dos_pack::pack(image);
        if (dos_pack::unpack(packed, image.size()) != image) {
            std::fprintf(stderr, "zedevu_mz: the packed image does not unpack to the image\n");
            return 1;
        }
        Bytes file = unpacker;
        file.insert(file.end(), packed.begin(), packed.end());
        if (file.size() % 2) file.push_back(0);
        uint32_t file_paragraphs = (uint32_t)((file.size() + 15) / 16);
        uint32_t copy_paragraph = needed_paragraphs - TOP_KEPT_PARAGRAPHS - file_paragraphs;
        uint32_t stack_linear = (copy_paragraph - le16(unpacker, TABLE_PARAGRAPHS_AT)) * 16 - 2;
        if (file.size() >= image.size() || image.size() + STACK_ROOM > stack_linear) {
            std::fprintf(stderr, "zedevu_mz: packing does not pay or leaves no room to unpack\n");
            return 1;
        }
        put16(file, COPY_PARAGRAPH_AT, copy_paragraph);
        put16(file, COPY_WORDS_AT, (uint32_t)(file.size() / 2));
        put16(file, IMAGE_END_AT, (uint32_t)image.size());
        stack_segment = stack_linear > 0xFFF0 ? (stack_linear - 0xFFF0 + 15) / 16 : 0;
        stack_pointer = stack_linear - stack_segment * 16;
        image = file;
    }
    size_t file_size = HEADER_SIZE + image.size();
    uint32_t image_paragraphs = (uint32_t)((image.size() + 15) / 16);
    uint32_t extra = needed_paragraphs > image_paragraphs ? needed_paragraphs - image_paragraphs : 0;
    if (bss_end > STACK_TOP || file_size > 0x7FFFF) {
        std::fprintf(stderr, "zedevu_mz: the program does not fit its segments\n");
        return 1;
    }
    Bytes header(HEADER_SIZE, 0);
    header[0] = 'M';
    header[1] = 'Z';
    put16(header, 0x02, file_size % 512);          // bytes in the last page
    put16(header, 0x04, (file_size + 511) / 512);  // pages, the last one partial
    put16(header, 0x06, 0);                        // relocations
    put16(header, 0x08, HEADER_SIZE / 16);         // header paragraphs
    put16(header, 0x0A, extra);                    // minimum extra paragraphs
    put16(header, 0x0C, extra);                    // maximum: no more than that
    put16(header, 0x0E, stack_segment);            // SS, relative to the image
    put16(header, 0x10, stack_pointer);            // SP
    put16(header, 0x14, 0);                        // IP
    put16(header, 0x16, 0);                        // CS
    put16(header, 0x18, 0x1C);                     // relocation table offset
    if (self_extracting) std::memcpy(&header[0x1C], MARKER, sizeof MARKER);
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char *>(header.data()), (std::streamsize)header.size());
    out.write(reinterpret_cast<const char *>(image.data()), (std::streamsize)image.size());
    if (!out) {
        std::fprintf(stderr, "zedevu_mz: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
