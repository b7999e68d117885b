// Sealed self-extracting files for the envelope tests, built with the
// packer library the way the packer's --seal builds them.
#ifndef ZEDEVU_ENVELOPE_FIXTURE_H
#define ZEDEVU_ENVELOPE_FIXTURE_H

#include <stdexcept>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "seal.h"

namespace envelope_fixture {

struct SealedFile {
    zuv::Bytes bytes;
    size_t archive_start = 0;   // where the main header begins
    zuv::Layout layout;         // counted from archive_start
    size_t envelope_position = 0;
};

inline zuv::MainHeader secured_main_header(uint32_t envelope_position) {
    zuv::MainHeader main;
    main.name = "SETUP.ZUV";
    main.comment = "Instalace ukazky\n";
    main.date_time = zuv::dos_stamp(2024, 5, 17, 10, 30, 0);
    main.flags = zuv::FLAG_SECURED;
    main.envelope_position = envelope_position;
    return main;
}

inline std::vector<zuv::Member> sample_members() {
    std::vector<zuv::Member> members(2);
    members[0].name = "README.TXT";
    members[0].data = zuv::Bytes(300, 'r');
    members[0].date_time = zuv::dos_stamp(2024, 5, 1, 8, 0, 0);
    members[1].name = "DATA\\TABLE.BIN";
    for (int i = 0; i < 700; i++) members[1].data.push_back((uint8_t)(i * 7));
    members[1].date_time = zuv::dos_stamp(2024, 5, 2, 9, 0, 0);
    return members;
}

// stub, gap, archive and the envelope. The main header's size does not
// depend on the position it records, so one trial build gives the position.
inline SealedFile sealed_file(const std::vector<zuv::Member> &members, const std::string &signature,
                              size_t gap = 6) {
    zuv::Bytes stub = zuv::minimal_stub();
    SealedFile sealed;
    sealed.archive_start = stub.size() + gap;
    sealed.envelope_position = zuv::make_sfx(stub, zuv::build_archive(secured_main_header(0), members), gap).size();
    zuv::Bytes archive = zuv::build_archive(secured_main_header((uint32_t)sealed.envelope_position), members,
                                            &sealed.layout);
    sealed.bytes = zuv::make_sfx(stub, archive, gap);
    if (sealed.bytes.size() != sealed.envelope_position) throw std::logic_error("main header size moved");
    zuv::append_envelope(sealed.bytes, signature);
    return sealed;
}

// The record CRC as every other CRC of the archive is stored: complemented.
inline void store_ordinary_record_crc(SealedFile &sealed) {
    uint8_t *record = sealed.bytes.data() + sealed.envelope_position;
    uint32_t ordinary = zuv::crc32_of(record, zuv::ENVELOPE_SIZE - 4);
    for (int n = 0; n < 4; n++) record[zuv::ENVELOPE_SIZE - 4 + n] = (uint8_t)(ordinary >> (8 * n));
}

}  // namespace envelope_fixture

#endif
