// The header reader on exact frames: copies, masking, separators, the
// envelope fields, extended headers, and malformed basic headers.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "archive/archive.h"
#include "archive_writer.h"
#include "base/crc32.h"
#include "control/control.h"
#include "runner_engine.h"

namespace {

using zuv::Bytes;

// Points the reader at bytes through a memory stream.
class HeaderReader : public ::testing::Test {
  protected:
    Bytes bytes;
    void open(const Bytes &content) {
        bytes = content;
        reset_module_state();
        run.state.program_name = "TEST.EXE";
        crc_make_table();
        archive_file = fmemopen(bytes.data(), bytes.size(), "rb");
        ASSERT_NE(archive_file, nullptr);
    }
    void TearDown() override {
        if (archive_file) fclose(archive_file);
        archive_file = nullptr;
    }
    long position() { return ftell(archive_file); }
};

// A frame from raw basic-header bytes, with a correct CRC.
Bytes frame_of(const Bytes &basic, const Bytes &after = {0, 0}) {
    Bytes out = {0x60, 0xEA, (uint8_t)basic.size(), (uint8_t)(basic.size() >> 8)};
    out.insert(out.end(), basic.begin(), basic.end());
    uint32_t crc = zuv::crc32_of(basic);
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(crc >> (8 * i)));
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

zuv::HeaderFields fields(const std::string &name, const std::string &comment = "") {
    zuv::HeaderFields f;
    f.name = name;
    f.comment = comment;
    return f;
}

TEST_F(HeaderReader, ReadsTheFixedFieldsAndLeavesTheFileAtTheData) {
    zuv::HeaderFields f = fields("DOC\\README.TXT", "hello");
    f.archiver_version = 7;
    f.min_version = 2;
    f.host_os = 0;
    f.flags = zuv::FLAG_GARBLED;
    f.method = 3;
    f.file_type = 1;
    f.password_modifier = 0x99;
    f.date_time = 0x20E58ACC;
    f.compressed_size = 0x80000001u;
    f.original_size = 12345;
    f.file_crc = 0xE2672D9F;
    f.base_name_offset = 4;
    f.access_mode = 0x21;
    Bytes frame = zuv::encode_header_frame(f);
    open(frame);
    ASSERT_EQ(read_member_header(0), 1);
    const MemberHeader &m = member_header;
    EXPECT_EQ(m.first_header_size, 30);
    EXPECT_EQ(m.archiver_version, 7);
    EXPECT_EQ(m.min_version, 2);
    EXPECT_EQ(m.method, 3);
    EXPECT_EQ(m.file_type, 1);
    EXPECT_EQ(m.password_modifier, 0x99);
    EXPECT_EQ(m.date_time, 0x20E58ACCu);
    EXPECT_EQ(m.compressed_size, (int32_t)0x80000001u);
    EXPECT_EQ(compressed_left, m.compressed_size);
    EXPECT_EQ(m.original_size, 12345);
    EXPECT_EQ(m.file_crc, 0xE2672D9Fu);
    EXPECT_EQ(m.access_mode, 0x21);
    EXPECT_STREQ(m.name, "DOC\\README.TXT");
    EXPECT_STREQ(m.base_name, "README.TXT");
    EXPECT_STREQ(m.comment, "hello");
    EXPECT_TRUE(m.garbled);
    EXPECT_EQ(position(), (long)frame.size());
}

// Other hosts lose bit 7 in the copies; forward slashes become backslashes
// only with the flag.
TEST_F(HeaderReader, MasksAndConvertsTheCopiesOnly) {
    struct Case {
        uint8_t host;
        uint8_t flags;
        std::string name, comment, want_name, want_comment;
    } cases[] = {
        {2, 0, "\xC1/B", "\xE9", "A/B", "i"},
        {0, 0, "\xC1/B", "\xE9", "\xC1/B", "\xE9"},
        {0, zuv::FLAG_FORWARD_SLASHES, "DOC/README.TXT", "a/b", "DOC\\README.TXT", "a/b"},
    };
    for (const Case &c : cases) {
        zuv::HeaderFields f = fields(c.name, c.comment);
        f.host_os = c.host;
        f.flags = c.flags;
        open(zuv::encode_header_frame(f));
        ASSERT_EQ(read_member_header(0), 1);
        EXPECT_EQ(std::string(member_header.name), c.want_name);
        EXPECT_EQ(std::string(member_header.comment), c.want_comment);
    }
}

// The name copy holds 511 characters; the comment is found behind the whole
// stored name.
TEST_F(HeaderReader, LongNamesAreCutButTheCommentIsFound) {
    open(zuv::encode_header_frame(fields(std::string(600, 'N'), "after")));
    ASSERT_EQ(read_member_header(0), 1);
    EXPECT_EQ(std::string(member_header.name), std::string(511, 'N'));
    EXPECT_STREQ(member_header.comment, "after");
    open(zuv::encode_header_frame(fields("N", std::string(2100, 'C'))));
    ASSERT_EQ(read_member_header(0), 1);
    EXPECT_EQ(std::string(member_header.comment), std::string(2047, 'C'));
}

// FLAG_SECURED counts only in the main header.
TEST_F(HeaderReader, TheEnvelopeFieldsComeFromTheMainHeaderOnly) {
    zuv::HeaderFields f = fields("X");
    f.flags = zuv::FLAG_SECURED;
    f.file_crc = 4321;
    open(zuv::encode_header_frame(f));
    ASSERT_EQ(read_member_header(0), 1);
    EXPECT_FALSE(run_engine.archive.envelope_present);
    open(zuv::encode_header_frame(f));
    ASSERT_EQ(read_member_header(1), 1);
    EXPECT_TRUE(run_engine.archive.envelope_present);
    EXPECT_EQ(run_engine.archive.envelope_position, 4321);
}

// Extended headers of sizes 10 and 0: 16 bytes passed, then the end.
TEST_F(HeaderReader, ExtendedHeadersArePassedWithoutChecks) {
    Bytes basic = zuv::encode_basic_header(fields("X"));
    Bytes after = {10, 0};
    after.insert(after.end(), 14, 0xEE);  // ten data bytes and a CRC that is never checked
    after.push_back(0);
    after.push_back(0);
    after.push_back('D');
    Bytes frame = frame_of(basic, after);
    open(frame);
    ASSERT_EQ(read_member_header(0), 1);
    EXPECT_EQ(position(), (long)frame.size() - 1);
}

TEST_F(HeaderReader, TheEndMarkerChangesNothing) {
    open(zuv::encode_header_frame(fields("LAST")));
    ASSERT_EQ(read_member_header(0), 1);
    bytes = zuv::end_marker();
    fclose(archive_file);
    archive_file = fmemopen(bytes.data(), bytes.size(), "rb");
    EXPECT_EQ(read_member_header(0), 0);
    EXPECT_STREQ(member_header.name, "LAST");
}

// Malformed basic headers stay inside the buffers: a name offset beyond the
// header gives empty texts, a name without its NUL runs to the header's end,
// a base-name offset beyond the name gives an empty base name.
TEST_F(HeaderReader, MalformedBasicHeadersGiveDefinedTexts) {
    zuv::HeaderFields with_path = fields("DIR\\NAME", "note");
    with_path.base_name_offset = 4;
    Bytes basic = zuv::encode_basic_header(with_path);
    struct Case {
        const char *what;
        Bytes basic;
        std::string name, base, comment;
    } cases[] = {
        {"name offset at the end", [&] { Bytes b = basic; b[0] = (uint8_t)b.size(); return b; }(), "", "", ""},
        {"name offset beyond", [&] { Bytes b = basic; b[0] = 255; return b; }(), "", "", ""},
        {"name without NUL", Bytes(basic.begin(), basic.begin() + 30 + 5), "DIR\\N", "N", ""},
        {"comment without NUL", Bytes(basic.begin(), basic.end() - 2), "DIR\\NAME", "NAME", "not"},
        {"base offset beyond", [&] { Bytes b = basic; b[24] = 200; return b; }(), "DIR\\NAME", "", "note"},
        {"name offset inside the fixed fields", [&] { Bytes b = basic; b[0] = 28; return b; }(), "", "", ""},
    };
    for (const Case &c : cases) {
        open(frame_of(c.basic));
        ASSERT_EQ(read_member_header(0), 1) << c.what;
        EXPECT_EQ(std::string(member_header.name), c.name) << c.what;
        EXPECT_EQ(std::string(member_header.base_name), c.base) << c.what;
        EXPECT_EQ(std::string(member_header.comment), c.comment) << c.what;
    }
}

using HeaderReaderDeathTest = HeaderReader;

// A basic header too short for the fixed fields, or larger than 2600 bytes,
// or with a wrong CRC, ends the run.
TEST_F(HeaderReaderDeathTest, BrokenFramesAreFatal) {
    Bytes short_header = frame_of(Bytes(27, 0));
    open(short_header);
    EXPECT_EXIT(read_member_header(0), ::testing::ExitedWithCode(1), "");
    Bytes exactly_2600 = frame_of(zuv::encode_basic_header(fields(std::string(2600 - 32, 'A'))));
    open(exactly_2600);
    EXPECT_EQ(read_member_header(0), 1);
    Bytes too_big = frame_of(zuv::encode_basic_header(fields(std::string(2601 - 32, 'A'))));
    open(too_big);
    EXPECT_EXIT(read_member_header(0), ::testing::ExitedWithCode(1), "");
    Bytes bad_crc = zuv::encode_header_frame(fields("X"));
    bad_crc[4 + 30] = 'Y';
    open(bad_crc);
    EXPECT_EXIT(read_member_header(0), ::testing::ExitedWithCode(1), "");
}

}  // namespace
