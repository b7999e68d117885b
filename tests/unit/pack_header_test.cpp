// The packer's header writer: every field at its offset, the frame around
// it, and the main header's own slots.
#include <gtest/gtest.h>

#include <stdint.h>

#include "archive_writer.h"

namespace {

uint32_t le16(const zuv::Bytes &b, size_t at) { return (uint32_t)(b[at] | b[at + 1] << 8); }
uint32_t le32(const zuv::Bytes &b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Each fixed field lands at its offset of the basic header, then the name
// at first_header_size and the comment behind the name's NUL.
TEST(PackHeader, BasicHeaderFieldsSitAtTheirOffsets) {
    zuv::HeaderFields f;
    f.archiver_version = 0x21;
    f.min_version = 0x02;
    f.host_os = 0x03;
    f.flags = 0x11;
    f.method = 0x02;
    f.file_type = 0x01;
    f.password_modifier = 0x5A;
    f.date_time = 0x20E58ACC;
    f.compressed_size = 0x01020304;
    f.original_size = 0x0A0B0C0D;
    f.file_crc = 0xDEADBEEF;
    f.base_name_offset = 4;
    f.access_mode = 0x0021;
    f.name = "DOC\\A.TXT";
    f.comment = "hi";
    zuv::Bytes b = zuv::encode_basic_header(f);
    struct Field {
        size_t offset;
        int width;
        uint32_t value;
    };
    for (const Field &field : std::vector<Field>{{0, 1, 30},          {1, 1, 0x21},       {2, 1, 0x02},
                                                 {3, 1, 0x03},        {4, 1, 0x11},       {5, 1, 0x02},
                                                 {6, 1, 0x01},        {7, 1, 0x5A},       {8, 4, 0x20E58ACC},
                                                 {12, 4, 0x01020304}, {16, 4, 0x0A0B0C0D}, {20, 4, 0xDEADBEEF},
                                                 {24, 2, 4},          {26, 2, 0x0021},    {28, 2, 0}}) {
        uint32_t got = field.width == 1 ? b[field.offset] : field.width == 2 ? le16(b, field.offset) : le32(b, field.offset);
        EXPECT_EQ(got, field.value) << "offset " << field.offset;
    }
    std::string rest(b.begin() + 30, b.end());
    EXPECT_EQ(rest, std::string("DOC\\A.TXT\0hi\0", 13));
}

// The frame is id, size, basic header, its CRC, each extended header with
// its size and CRC, and the terminating size 0.
TEST(PackHeader, FrameCarriesCrcAndExtendedHeaders) {
    zuv::HeaderFields f;
    f.name = "A";
    f.extended_headers = {zuv::Bytes{1, 2, 3}};
    zuv::Bytes basic = zuv::encode_basic_header(f);
    zuv::Bytes frame = zuv::encode_header_frame(f);
    ASSERT_EQ(frame.size(), 4 + basic.size() + 4 + 2 + 3 + 4 + 2);
    EXPECT_EQ(le16(frame, 0), 0xEA60u);
    EXPECT_EQ(le16(frame, 2), basic.size());
    EXPECT_TRUE(std::equal(basic.begin(), basic.end(), frame.begin() + 4));
    size_t at = 4 + basic.size();
    EXPECT_EQ(le32(frame, at), zuv::crc32_of(basic));
    EXPECT_EQ(le16(frame, at + 4), 3u);
    EXPECT_EQ(le32(frame, at + 9), zuv::crc32_of(zuv::Bytes{1, 2, 3}));
    EXPECT_EQ(le16(frame, at + 13), 0u);
    // A basic header above 2600 bytes is refused, not written.
    f.comment.assign(2600, 'x');
    EXPECT_THROW(zuv::encode_header_frame(f), std::runtime_error);
}

// The main header records the archive's length up to the end marker, its
// type, and with FLAG_SECURED the envelope position and length; members
// follow with sizes, CRC and base-name offset derived from their data.
TEST(PackHeader, ArchiveLayoutAndDerivedFields) {
    zuv::MainHeader main;
    main.date_time = 0x11223344;
    main.flags = zuv::FLAG_SECURED;
    main.envelope_position = 0x1234;
    zuv::Member member;
    member.name = "SUB\\FILE.BIN";
    member.data = zuv::Bytes(100, 'z');
    member.method = 1;
    member.password = "pw";
    member.password_modifier = 7;
    zuv::Layout layout;
    zuv::Bytes archive = zuv::build_archive(main, {member}, &layout);
    EXPECT_EQ(le16(archive, 0), 0xEA60u);
    EXPECT_EQ(archive[4 + 6], zuv::TYPE_ARCHIVE_HEADER);
    EXPECT_EQ(archive[4 + 4], zuv::FLAG_SECURED);
    EXPECT_EQ(le32(archive, 4 + 8), 0x11223344u);
    EXPECT_EQ(le32(archive, 4 + 16), archive.size());
    EXPECT_EQ(le32(archive, 4 + 20), 0x1234u);
    EXPECT_EQ(le16(archive, 4 + 26), 120u);
    ASSERT_EQ(layout.member_headers.size(), 1u);
    size_t h = layout.member_headers[0] + 4;
    EXPECT_EQ(archive[h + 4], zuv::FLAG_GARBLED);
    EXPECT_EQ(archive[h + 5], 1);
    EXPECT_EQ(archive[h + 7], 7);
    uint32_t packed_size = le32(archive, h + 12);
    EXPECT_EQ(packed_size, layout.end_marker - layout.member_data[0]);
    EXPECT_LT(packed_size, 100u);
    EXPECT_EQ(le32(archive, h + 16), 100u);
    EXPECT_EQ(le32(archive, h + 20), zuv::crc32_of(member.data));
    EXPECT_EQ(le16(archive, h + 24), 4u);
    EXPECT_EQ(le16(archive, h + 26), 0x20u);
    EXPECT_EQ(zuv::Bytes(archive.end() - 4, archive.end()), zuv::end_marker());
}

// A garbled member's data is its packed bytes XORed with modifier plus the
// password characters in turn, from the first character for each member.
TEST(PackHeader, GarblingUsesModifierPlusPasswordCharacters) {
    zuv::Member member;
    member.name = "A";
    member.data = zuv::Bytes{0, 0, 0, 0, 0};
    member.password = "ab";
    member.password_modifier = 0xF0;
    zuv::Bytes stored = zuv::pack_member_data(member);
    EXPECT_EQ(stored, (zuv::Bytes{0x51, 0x52, 0x51, 0x52, 0x51}));  // 0xF0+'a' and 0xF0+'b', modulo 256
}

}  // namespace
