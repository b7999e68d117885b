// The reading interface: archives made by the packer library, read
// through a Reader from memory or from a file; damaged ones give their
// status and reason and end nothing but their reader.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "../e2e/envelope_fixture.h"
#include "archive_writer.h"
#include "format/block_format.h"
#include "reader/reader.h"

namespace {

using zuv::Bytes;

// What reading an archive through gave: each member's name, the result of
// extracting it and its bytes, then the result that ended the walk.
struct MemberOutcome {
    std::string name;
    ReaderStatus status;
    ReaderReason reason;
    Bytes bytes;
};
struct Walk {
    ReaderResult opened = {READER_OK, READER_NO_REASON};
    std::vector<MemberOutcome> members;
    ReaderResult ended = {READER_OK, READER_NO_REASON};
};

bool append_to(void *context, const uint8_t *bytes, size_t length) {
    Bytes *out = static_cast<Bytes *>(context);
    out->insert(out->end(), bytes, bytes + length);
    return true;
}

Walk walk_reader(Reader &reader, ReaderResult opened) {
    Walk walk;
    walk.opened = opened;
    if (opened.status != READER_OK) return walk;
    ReaderMember member;
    ReaderResult next;
    while ((next = reader_next_member(&reader, &member)).status == READER_OK) {
        MemberOutcome outcome;
        outcome.name = member.name;
        ReaderSink sink = {append_to, &outcome.bytes};
        ReaderResult got = reader_extract_member(&reader, sink);
        outcome.status = got.status;
        outcome.reason = got.reason;
        walk.members.push_back(outcome);
        if (got.status == READER_FATAL) {
            next = got;
            break;
        }
    }
    walk.ended = next;
    return walk;
}

Walk walk_memory(const Bytes &bytes, const ReaderOptions *options = nullptr) {
    Reader reader = {};
    Walk walk = walk_reader(reader, reader_open_memory(&reader, bytes.data(), bytes.size(), options));
    reader_close(&reader);
    return walk;
}

std::string temporary_file(const Bytes &bytes) {
    char path[] = "/tmp/zedevu-reader-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
    return path;
}

Walk walk_path(const Bytes &bytes, const ReaderOptions *options = nullptr) {
    std::string path = temporary_file(bytes);
    Reader reader = {};
    Walk walk = walk_reader(reader, reader_open_path(&reader, path.c_str(), options));
    reader_close(&reader);
    remove(path.c_str());
    return walk;
}

Bytes text_of(int seed, size_t size) {
    Bytes text;
    static const char WORDS[] = "the quick brown fox jumps over a lazy dog and packs it ";
    for (size_t i = 0; text.size() < size; i++) text.push_back((uint8_t)WORDS[(i * 7 + (size_t)seed) % (sizeof WORDS - 1)]);
    return text;
}

std::vector<zuv::Member> three_members(int seed) {
    std::vector<zuv::Member> members(3);
    members[0].name = "README.TXT";
    members[0].data = text_of(seed, 3000);
    members[0].method = 1;
    members[0].file_type = zuv::TYPE_TEXT;
    members[1].name = "DATA\\TABLE.BIN";
    for (int i = 0; i < 70000 + seed; i++) members[1].data.push_back((uint8_t)(i * 7 + i / 300));
    members[1].method = 3;
    members[2].name = "EMPTY.BIN";
    return members;
}

Bytes archive_of(const std::vector<zuv::Member> &members, zuv::Layout *layout = nullptr) {
    return zuv::build_archive(zuv::MainHeader(), members, layout);
}

// What an intact archive gives: every member OK with its bytes, then END.
void expect_intact(const Walk &walk, const std::vector<zuv::Member> &members, const std::string &what) {
    EXPECT_EQ(walk.opened.status, READER_OK) << what;
    ASSERT_EQ(walk.members.size(), members.size()) << what;
    for (size_t i = 0; i < members.size(); i++) {
        EXPECT_EQ(walk.members[i].name, members[i].name) << what;
        EXPECT_EQ(walk.members[i].status, READER_OK) << what << ": " << members[i].name;
        EXPECT_TRUE(walk.members[i].bytes == members[i].data) << what << ": " << members[i].name;
    }
    EXPECT_EQ(walk.ended.status, READER_END) << what;
}

// A plain archive and a self-extracting file, from memory and from a file,
// give every member's bytes and end at the end marker.
TEST(ReaderWalk, PlainArchivesAndSelfExtractingFilesGiveEveryMember) {
    std::vector<zuv::Member> members = three_members(0);
    Bytes archive = archive_of(members);
    Bytes sfx = zuv::make_sfx(zuv::minimal_stub(), archive, 5);
    expect_intact(walk_memory(archive), members, "plain, memory");
    expect_intact(walk_path(archive), members, "plain, file");
    expect_intact(walk_memory(sfx), members, "self-extracting, memory");
    expect_intact(walk_path(sfx), members, "self-extracting, file");
}

// The archive's own header and the members' headers as stored.
TEST(ReaderWalk, HeadersAreThoseTheArchiveStores) {
    std::vector<zuv::Member> members = three_members(0);
    members[1].date_time = zuv::dos_stamp(2024, 5, 17, 10, 30, 0);
    members[1].access_mode = 0x21;
    zuv::MainHeader main;
    main.comment = "Instalace\n";
    Bytes sfx = zuv::make_sfx(zuv::minimal_stub(), zuv::build_archive(main, members), 7);
    Reader reader = {};
    ASSERT_EQ(reader_open_memory(&reader, sfx.data(), sfx.size(), nullptr).status, READER_OK);
    EXPECT_TRUE(reader.archive.self_extracting);
    EXPECT_FALSE(reader.archive.sealed);
    EXPECT_EQ(reader.archive.archive_offset, zuv::minimal_stub().size() + 7);
    EXPECT_STREQ(reader.archive.main_header.comment, "Instalace\n");
    ReaderMember member;
    ASSERT_EQ(reader_next_member(&reader, &member).status, READER_OK);
    ASSERT_EQ(reader_next_member(&reader, &member).status, READER_OK);
    EXPECT_STREQ(member.name, "DATA\\TABLE.BIN");
    EXPECT_STREQ(member.name + member.base_name_offset, "TABLE.BIN");
    EXPECT_EQ(member.method, 3);
    EXPECT_EQ(member.original_size, members[1].data.size());
    EXPECT_EQ(member.crc, zuv::crc32_of(members[1].data));
    EXPECT_EQ(member.dos_stamp, members[1].date_time);
    EXPECT_EQ(member.access_mode, 0x21);
    EXPECT_FALSE(member.garbled);
    reader_close(&reader);
}

// A member may be tested and extracted again, and one passed over without
// a look does not disturb the next.
TEST(ReaderWalk, AMemberReadsAgainAndOnePassedOverLeavesTheNextWhole) {
    std::vector<zuv::Member> members = three_members(1);
    Bytes archive = archive_of(members);
    Reader reader = {};
    ASSERT_EQ(reader_open_memory(&reader, archive.data(), archive.size(), nullptr).status, READER_OK);
    ReaderMember member;
    ASSERT_EQ(reader_next_member(&reader, &member).status, READER_OK);  // README.TXT, passed over
    ASSERT_EQ(reader_next_member(&reader, &member).status, READER_OK);
    EXPECT_EQ(reader_test_member(&reader).status, READER_OK);
    for (int round = 0; round < 2; round++) {
        Bytes bytes;
        EXPECT_EQ(reader_extract_member(&reader, ReaderSink{append_to, &bytes}).status, READER_OK);
        EXPECT_TRUE(bytes == members[1].data) << "round " << round;
    }
    ASSERT_EQ(reader_next_member(&reader, &member).status, READER_OK);
    EXPECT_STREQ(member.name, "EMPTY.BIN");
    EXPECT_EQ(reader_next_member(&reader, &member).status, READER_END);
    EXPECT_EQ(reader_next_member(&reader, &member).status, READER_END);
    ReaderResult after_end = reader_test_member(&reader);
    EXPECT_EQ(after_end.status, READER_FAILED);
    EXPECT_EQ(after_end.reason, READER_NO_MEMBER);
    reader_close(&reader);
}

// Member data that reaches back before its own first byte: one block of
// single-value codes (which take no bits), each code a match of 256 bytes
// from 16385 bytes behind (position code 15 and 14 extra bits of 0).
Bytes matches_from_before_the_start(int matches) {
    Bytes bytes;
    unsigned bit_count = 0;
    auto put = [&](uint32_t value, int width) {
        for (int bit = width - 1; bit >= 0; bit--, bit_count++) {
            if (bit_count % 8 == 0) bytes.push_back(0);
            if ((value >> bit) & 1) bytes.back() |= (uint8_t)(0x80 >> (bit_count % 8));
        }
    };
    put((uint32_t)matches, 16);
    put(0, 5), put(0, 5);    // code-length code: one value, 0
    put(0, 9), put(509, 9);  // literal/length code: one value, a match of 256
    put(0, 5), put(15, 5);   // position code: one value, 2^14 and 14 extra bits
    for (int i = 0; i < matches; i++) put(0, 14);
    put(0, 16);
    return bytes;
}

// The decoder's window is set up when a reader first decodes, not when it
// opens: the first member decoded by every reader finds it zeroed, as at
// the start of a DOS run, whatever an earlier reader left in its memory;
// within a reader a later member finds it as the member before left it.
TEST(ReaderWalk, AMatchBeforeTheFirstMembersStartReadsZerosInEveryReader) {
    const int matches = 100;
    const size_t distance = 16385, size = (size_t)matches * 256;
    zuv::Member filler;
    filler.name = "FILLER.TXT";
    filler.data = text_of(3, 2 * WINDOW_SIZE);  // the window then holds its second half
    filler.method = 1;
    Bytes after_filler(size);
    for (size_t j = 0; j < size; j++)
        after_filler[j] = j < distance ? filler.data[WINDOW_SIZE + WINDOW_SIZE - distance + j] : after_filler[j - distance];
    const Bytes zeros(size, 0);
    auto reaching_back = [&](const Bytes &expected) {
        zuv::Member member;
        member.name = "BACK.BIN";
        member.method = 1;
        member.packed = matches_from_before_the_start(matches);
        member.original_size = (uint32_t)size;
        member.file_crc = zuv::crc32_of(expected);
        return member;
    };
    std::vector<zuv::Member> behind_filler = {filler, reaching_back(after_filler)};
    std::vector<zuv::Member> first = {reaching_back(zeros)};
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        Walk walk = walk_memory(archive_of(behind_filler));
        ASSERT_EQ(walk.members.size(), 2u);
        EXPECT_EQ(walk.members[1].status, READER_OK);
        EXPECT_TRUE(walk.members[1].bytes == after_filler);
        Walk alone = round % 2 ? walk_path(archive_of(first)) : walk_memory(archive_of(first));
        ASSERT_EQ(alone.members.size(), 1u);
        EXPECT_EQ(alone.members[0].status, READER_OK);
        EXPECT_TRUE(alone.members[0].bytes == zeros);
    }
}

// Each kind of damage, as the reader reports it: the call that meets it,
// its status and reason; a failed member lets the walk go on, a fatal one
// ends it.
struct DamageCase {
    const char *what;
    Bytes (*make)(const std::vector<zuv::Member> &members);
    ReaderResult opened;
    // The members extracted before the walk ended, with their results.
    std::vector<std::pair<ReaderStatus, ReaderReason>> members;
    ReaderResult ended;
};

Bytes with_layout(const std::vector<zuv::Member> &members, zuv::Layout &layout) { return archive_of(members, &layout); }

const DamageCase DAMAGE_CASES[] = {
    {"no archive at all",
     [](const std::vector<zuv::Member> &) { return Bytes(40000, 0x33); },
     {READER_FATAL, READER_DAMAGED_HEADER}, {}, {READER_OK, READER_NO_REASON}},
    {"an empty file",
     [](const std::vector<zuv::Member> &) { return Bytes(); },
     {READER_FATAL, READER_READ_ERROR}, {}, {READER_OK, READER_NO_REASON}},
    {"a file cut inside the main header",
     [](const std::vector<zuv::Member> &m) { Bytes a = archive_of(m); a.resize(20); return a; },
     {READER_FATAL, READER_READ_ERROR}, {}, {READER_OK, READER_NO_REASON}},
    {"a member header whose CRC does not match",
     [](const std::vector<zuv::Member> &m) {
         zuv::Layout layout;
         Bytes a = with_layout(m, layout);
         a[layout.member_headers[1] + 20] ^= 1;
         return a;
     },
     {READER_OK, READER_NO_REASON}, {{READER_OK, READER_NO_REASON}}, {READER_FATAL, READER_HEADER_CRC}},
    {"a member header without its id",
     [](const std::vector<zuv::Member> &m) {
         zuv::Layout layout;
         Bytes a = with_layout(m, layout);
         a[layout.member_headers[2]] = 0;
         return a;
     },
     {READER_OK, READER_NO_REASON}, {{READER_OK, READER_NO_REASON}, {READER_OK, READER_NO_REASON}},
     {READER_FATAL, READER_DAMAGED_HEADER}},
    {"a stored member with a changed byte",
     [](const std::vector<zuv::Member> &m) {
         std::vector<zuv::Member> members = m;
         members[0].method = 0;
         zuv::Layout layout;
         Bytes a = with_layout(members, layout);
         a[layout.member_data[0] + 10] ^= 0x20;
         return a;
     },
     {READER_OK, READER_NO_REASON},
     {{READER_FAILED, READER_CRC_MISMATCH}, {READER_OK, READER_NO_REASON}, {READER_OK, READER_NO_REASON}},
     {READER_END, READER_NO_REASON}},
    {"compressed data whose block header describes no code",
     [](const std::vector<zuv::Member> &m) {
         zuv::Layout layout;
         Bytes a = with_layout(m, layout);
         for (int i = 2; i < 12; i++) a[layout.member_data[1] + i] = 0xFF;
         return a;
     },
     {READER_OK, READER_NO_REASON}, {{READER_OK, READER_NO_REASON}, {READER_FATAL, READER_DAMAGED_DATA}},
     {READER_FATAL, READER_DAMAGED_DATA}},
    {"a file cut inside a compressed member's data",
     [](const std::vector<zuv::Member> &m) {
         zuv::Layout layout;
         Bytes a = with_layout(m, layout);
         a.resize(layout.member_data[1] + 100);
         return a;
     },
     {READER_OK, READER_NO_REASON}, {{READER_OK, READER_NO_REASON}, {READER_FATAL, READER_READ_ERROR}},
     {READER_FATAL, READER_READ_ERROR}},
};

TEST(ReaderFailures, EachDamageGivesItsStatusAndReasonAtTheCallThatMeetsIt) {
    std::vector<zuv::Member> members = three_members(2);
    for (const DamageCase &c : DAMAGE_CASES) {
        Bytes bytes = c.make(members);
        for (bool from_file : {false, true}) {
            std::string what = std::string(c.what) + (from_file ? ", file" : ", memory");
            Walk walk = from_file ? walk_path(bytes) : walk_memory(bytes);
            EXPECT_EQ(walk.opened.status, c.opened.status) << what;
            EXPECT_EQ(walk.opened.reason, c.opened.reason) << what;
            ASSERT_EQ(walk.members.size(), c.members.size()) << what;
            for (size_t i = 0; i < c.members.size(); i++) {
                EXPECT_EQ(walk.members[i].status, c.members[i].first) << what << ", member " << i;
                EXPECT_EQ(walk.members[i].reason, c.members[i].second) << what << ", member " << i;
            }
            if (c.opened.status == READER_OK) {
                EXPECT_EQ(walk.ended.status, c.ended.status) << what;
                EXPECT_EQ(walk.ended.reason, c.ended.reason) << what;
            }
        }
    }
}

// After a fatal result every call says so again, and close frees it all.
TEST(ReaderFailures, AFatalReaderStaysFatalWithItsReason) {
    Bytes nothing(100, 0);
    Reader reader = {};
    EXPECT_EQ(reader_open_memory(&reader, nothing.data(), nothing.size(), nullptr).status, READER_FATAL);
    ReaderMember member;
    ReaderResult next = reader_next_member(&reader, &member);
    EXPECT_EQ(next.status, READER_FATAL);
    EXPECT_EQ(next.reason, READER_READ_ERROR);
    EXPECT_EQ(reader_test_member(&reader).reason, READER_READ_ERROR);
    reader_close(&reader);
    EXPECT_EQ(reader.engine, nullptr);
    Reader missing = {};
    ReaderResult opened = reader_open_path(&missing, "/nonexistent/SETUP.EXE", nullptr);
    EXPECT_EQ(opened.status, READER_FATAL);
    EXPECT_EQ(opened.reason, READER_CANNOT_OPEN);
    reader_close(&missing);
}

// A garbled member needs the password: without it that member fails and
// the next reads; with it every byte comes back.
TEST(ReaderFailures, AGarbledMemberNeedsThePasswordAndFailsAloneWithoutIt) {
    std::vector<zuv::Member> members = three_members(3);
    members[0].password = "tajne";
    members[0].password_modifier = 9;
    Bytes archive = archive_of(members);
    Walk without = walk_memory(archive);
    ASSERT_EQ(without.members.size(), 3u);
    EXPECT_EQ(without.members[0].status, READER_FAILED);
    EXPECT_EQ(without.members[0].reason, READER_PASSWORD_NEEDED);
    EXPECT_TRUE(without.members[0].bytes.empty());
    EXPECT_EQ(without.members[1].status, READER_OK);
    EXPECT_EQ(without.ended.status, READER_END);
    ReaderOptions options = {};
    options.password = "tajne";
    expect_intact(walk_memory(archive, &options), members, "with the password");
}

// A sink that refuses fails its member; the next member reads as ever.
TEST(ReaderFailures, ARefusingSinkFailsItsMemberAlone) {
    std::vector<zuv::Member> members = three_members(4);
    Bytes archive = archive_of(members);
    Reader reader = {};
    ASSERT_EQ(reader_open_memory(&reader, archive.data(), archive.size(), nullptr).status, READER_OK);
    ReaderMember member;
    ASSERT_EQ(reader_next_member(&reader, &member).status, READER_OK);
    ReaderSink refusing = {[](void *, const uint8_t *, size_t) { return false; }, nullptr};
    ReaderResult refused = reader_extract_member(&reader, refusing);
    EXPECT_EQ(refused.status, READER_FAILED);
    EXPECT_EQ(refused.reason, READER_SINK_REFUSED);
    ASSERT_EQ(reader_next_member(&reader, &member).status, READER_OK);
    Bytes bytes;
    EXPECT_EQ(reader_extract_member(&reader, ReaderSink{append_to, &bytes}).status, READER_OK);
    EXPECT_TRUE(bytes == members[1].data);
    reader_close(&reader);
}

// The caller's stop ends the reader at the next block: a break.
TEST(ReaderFailures, AStopRequestedEndsTheReaderAsABreak) {
    std::vector<zuv::Member> members = three_members(5);
    Bytes archive = archive_of(members);
    int asked = 0;
    ReaderOptions options = {};
    options.stop_requested = [](void *context) { return ++*static_cast<int *>(context) > 1; };
    options.stop_context = &asked;
    Walk walk = walk_memory(archive, &options);
    ASSERT_EQ(walk.members.size(), 2u);
    EXPECT_EQ(walk.members[0].status, READER_OK);  // one block: asked once
    EXPECT_EQ(walk.members[1].status, READER_FATAL);
    EXPECT_EQ(walk.members[1].reason, READER_BREAK);
}

// The envelope: intact gives the signature, a changed byte anywhere in
// front of it fails it, and an archive without one is not sealed.
TEST(ReaderEnvelope, IntactDamagedAndMissingEnvelopes) {
    envelope_fixture::SealedFile sealed = envelope_fixture::sealed_file(envelope_fixture::sample_members(), "Firma s.r.o.");
    Bytes damaged = sealed.bytes;
    damaged[sealed.archive_start + sealed.layout.member_data[1] + 3] ^= 1;
    Bytes unsealed = archive_of(three_members(6));
    struct Case {
        const char *what;
        const Bytes *bytes;
        ReaderStatus status;
        ReaderReason reason;
        const char *signature;
    } cases[] = {
        {"intact", &sealed.bytes, READER_OK, READER_NO_REASON, "Firma s.r.o."},
        {"a changed data byte", &damaged, READER_FAILED, READER_ENVELOPE_DAMAGED, "Firma s.r.o."},
        {"not sealed", &unsealed, READER_FAILED, READER_NOT_SEALED, ""},
    };
    for (const Case &c : cases) {
        Reader reader = {};
        ASSERT_EQ(reader_open_memory(&reader, c.bytes->data(), c.bytes->size(), nullptr).status, READER_OK) << c.what;
        EXPECT_EQ(reader.archive.sealed, c.reason != READER_NOT_SEALED) << c.what;
        char signature[READER_SIGNATURE_SIZE];
        ReaderResult checked = reader_check_envelope(&reader, signature);
        EXPECT_EQ(checked.status, c.status) << c.what;
        EXPECT_EQ(checked.reason, c.reason) << c.what;
        EXPECT_EQ(std::string(signature).substr(0, strlen(c.signature)), c.signature) << c.what;
        // The walk goes on where it stood.
        ReaderMember member;
        EXPECT_EQ(reader_next_member(&reader, &member).status, READER_OK) << c.what;
        reader_close(&reader);
    }
}

// One process, 1000 archives one after another: intact, self-extracting,
// garbled, sealed and damaged ones in turn, each with its own result, and
// nothing of one reaching the next (the sanitizers' build finds a leak or
// a stray read).
TEST(ReaderMany, AThousandArchivesInOneProcessEachGiveTheirOwnResult) {
    enum Kind { INTACT, SELF_EXTRACTING, GARBLED, SEALED, SEALED_DAMAGED, HEADER_CRC, CUT, DAMAGED_DATA, KINDS };
    std::vector<zuv::Member> members = three_members(7);
    members[1].data.resize(9000);  // small archives: 1000 of them
    std::vector<zuv::Member> garbled = members;
    garbled[1].password = "heslo";
    zuv::Layout layout;
    Bytes archive = archive_of(members, &layout);
    envelope_fixture::SealedFile sealed = envelope_fixture::sealed_file(members, "Podpis");
    for (int i = 0; i < 1000; i++) {
        Kind kind = (Kind)(i % KINDS);
        Bytes bytes = archive;
        ReaderOptions options = {};
        switch (kind) {
        case SELF_EXTRACTING: bytes = zuv::make_sfx(zuv::minimal_stub(), archive, (size_t)(i % 13)); break;
        case GARBLED: bytes = archive_of(garbled); options.password = "heslo"; break;
        case SEALED: bytes = sealed.bytes; break;
        case SEALED_DAMAGED:
            bytes = sealed.bytes;
            bytes[sealed.archive_start - 1 - (size_t)(i % 6)] ^= 0x40;  // in the gap in front of the archive
            break;
        case HEADER_CRC: bytes[layout.member_headers[i % 3] + 8] ^= 0x10; break;
        case CUT: bytes.resize(layout.member_data[1] + (size_t)(i % 200)); break;
        case DAMAGED_DATA: for (int k = 2; k < 12; k++) bytes[layout.member_data[1] + k] = 0xFF; break;
        default: break;
        }
        Reader reader = {};
        ReaderResult opened = reader_open_memory(&reader, bytes.data(), bytes.size(), &options);
        ASSERT_EQ(opened.status, READER_OK) << "archive " << i;
        char signature[READER_SIGNATURE_SIZE];
        ReaderResult envelope = reader_check_envelope(&reader, signature);
        Walk walk = walk_reader(reader, opened);
        reader_close(&reader);
        std::string what = "archive " + std::to_string(i) + ", kind " + std::to_string(kind);
        switch (kind) {
        case SEALED:
            EXPECT_EQ(envelope.status, READER_OK) << what;
            EXPECT_STREQ(std::string(signature).substr(0, 6).c_str(), "Podpis") << what;
            expect_intact(walk, members, what);
            break;
        case SEALED_DAMAGED:
            EXPECT_EQ(envelope.reason, READER_ENVELOPE_DAMAGED) << what;
            expect_intact(walk, members, what);
            break;
        case HEADER_CRC:
            EXPECT_EQ(walk.members.size(), (size_t)(i % 3)) << what;
            EXPECT_EQ(walk.ended.reason, READER_HEADER_CRC) << what;
            break;
        case CUT:
            ASSERT_EQ(walk.members.size(), 2u) << what;
            EXPECT_EQ(walk.members[1].reason, READER_READ_ERROR) << what;
            break;
        case DAMAGED_DATA:
            ASSERT_EQ(walk.members.size(), 2u) << what;
            EXPECT_EQ(walk.members[1].reason, READER_DAMAGED_DATA) << what;
            break;
        default:
            EXPECT_EQ(envelope.reason, READER_NOT_SEALED) << what;
            expect_intact(walk, kind == GARBLED ? garbled : members, what);
        }
    }
}

// Two readers on two threads at once give the bytes one reader gives alone.
TEST(ReaderThreads, TwoArchivesReadAtOnceGiveTheBytesOfOne) {
    std::vector<zuv::Member> first = three_members(8), second = three_members(9);
    second[0].password = "dva";
    for (auto &m : second) m.method = 2;
    Bytes first_archive = archive_of(first);
    Bytes second_archive = zuv::make_sfx(zuv::minimal_stub(), archive_of(second), 3);
    ReaderOptions second_options = {};
    second_options.password = "dva";
    Walk first_alone = walk_memory(first_archive);
    Walk second_alone = walk_memory(second_archive, &second_options);
    expect_intact(first_alone, first, "first alone");
    expect_intact(second_alone, second, "second alone");
    for (int round = 0; round < 4; round++) {
        Walk first_together, second_together;
        std::thread a([&] {
            for (int k = 0; k < 5; k++) first_together = walk_path(first_archive);
        });
        std::thread b([&] {
            for (int k = 0; k < 5; k++) second_together = walk_memory(second_archive, &second_options);
        });
        a.join();
        b.join();
        ASSERT_EQ(first_together.members.size(), first_alone.members.size());
        ASSERT_EQ(second_together.members.size(), second_alone.members.size());
        for (size_t i = 0; i < first_alone.members.size(); i++)
            EXPECT_TRUE(first_together.members[i].bytes == first_alone.members[i].bytes) << "round " << round;
        for (size_t i = 0; i < second_alone.members.size(); i++)
            EXPECT_TRUE(second_together.members[i].bytes == second_alone.members[i].bytes) << "round " << round;
    }
}

}  // namespace
