// verify_envelope on a stream, against files sealed by the packer library
// and damaged on purpose: every failure kind without the driver's pause.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "../e2e/envelope_fixture.h"
#include "base/crc32.h"
#include "base/run_state.h"
#include "control/control.h"
#include "envelope/envelope.h"
#include "envelope_constants.h"
#include "runner_engine.h"
#include "seal.h"

namespace {

const char CHECKING[] = "*** Overuji platnost bezpecnostni obalky ... ";
const char INTACT[] = "Bezpecnostni obalka je neporusena!\n";

struct Verification {
    int result = -1;
    std::string output;
    std::string signature;
    bool intact = false;
    long position_after = -1;
    int next_byte = -1;
};

// Runs verify_envelope on a stream of bytes buffered as the driver buffers
// the archive, positioned at start as the member loop would be.
Verification verify(const zuv::Bytes &bytes, int64_t envelope_position, long start) {
    static char buffer[ARCHIVE_BUFFER_SIZE];
    FILE *file = tmpfile();
    setvbuf(file, buffer, _IOFBF, sizeof buffer);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fseek(file, start, SEEK_SET);
    char signature[SIGNATURE_FIELD_SIZE + 1];
    memset(signature, '#', sizeof signature);
    signature[SIGNATURE_FIELD_SIZE] = 0;
    run.state.envelope_intact = false;
    crc_make_table();
    Verification v;
    testing::internal::CaptureStdout();
    archive_file = file;
    run_engine.archive.envelope_position = (int32_t)envelope_position;
    v.result = verify_envelope(signature);
    v.output = testing::internal::GetCapturedStdout();
    v.signature = signature;
    v.intact = run.state.envelope_intact;
    v.position_after = ftell(file);
    v.next_byte = getc(file);
    fclose(file);
    return v;
}

// Where the member loop stands after the main header.
long first_member_header(const envelope_fixture::SealedFile &sealed) {
    return (long)(sealed.archive_start + sealed.layout.member_headers[0]);
}

Verification verify(const envelope_fixture::SealedFile &sealed) {
    return verify(sealed.bytes, (int64_t)sealed.envelope_position, first_member_header(sealed));
}

void store_le32(uint8_t *p, uint32_t value) {
    for (int n = 0; n < 4; n++) p[n] = (uint8_t)(value >> (8 * n));
}

// The record CRC as the format wants it after a deliberate change.
void renew_record_crc(envelope_fixture::SealedFile &sealed) {
    uint8_t *record = sealed.bytes.data() + sealed.envelope_position;
    store_le32(record + 116, ~zuv::crc32_of(record, 116));
}

// A record built field by field from the block the verifier should get
// back after unsealing.
zuv::Bytes record_for(const std::string &signature, const uint8_t *unsealed_block) {
    EnvelopeDigest key = zuv::digest_of(reinterpret_cast<const uint8_t *>(signature.data()), signature.size());
    uint8_t block[SEALED_BLOCK_SIZE];
    memcpy(block, unsealed_block, sizeof block);
    zuv::envelope_seal(&key, block);
    uint8_t record[ENVELOPE_RECORD_SIZE] = {};
    memcpy(record + 8, block, sizeof block);
    for (unsigned i = 0; i < SIGNATURE_FIELD_SIZE; i++) {
        uint8_t plain = i < signature.size() ? (uint8_t)signature[i] : 0;
        record[40 + i] = (uint8_t)(plain ^ (block[i % SEALED_BLOCK_SIZE] | SIGNATURE_MASK));
    }
    store_le32(record + 116, ~zuv::crc32_of(record, 116));
    return zuv::Bytes(record, record + sizeof record);
}

// The block a correct seal unseals to: the file digest, then the file
// digest finished again XOR the signature digest.
void expected_block(const zuv::Bytes &file, const std::string &signature, uint8_t *block) {
    EnvelopeDigest sig = zuv::digest_of(reinterpret_cast<const uint8_t *>(signature.data()), signature.size());
    EnvelopeDigest digest = zuv::digest_of(file.data(), file.size());
    digest_to_bytes(&digest, block);
    digest_finish(&digest);
    digest.e ^= sig.e;
    digest.f ^= sig.f;
    digest.g ^= sig.g;
    digest.r ^= sig.r;
    digest_to_bytes(&digest, block + 16);
}

// An intact envelope prints both halves of its line, fills the signature,
// sets envelope_intact, and leaves the stream where the member loop reads
// its first header next.
TEST(VerifyEnvelope, IntactEnvelopePassesAndKeepsThePosition) {
    envelope_fixture::SealedFile sealed = envelope_fixture::sealed_file(envelope_fixture::sample_members(), "Firma s.r.o.");
    Verification v = verify(sealed);
    EXPECT_EQ(v.result, 0);
    EXPECT_EQ(v.output, std::string(CHECKING) + INTACT);
    EXPECT_EQ(v.signature, "Firma s.r.o.");
    EXPECT_TRUE(v.intact);
    EXPECT_EQ(v.position_after, first_member_header(sealed));
    EXPECT_EQ(v.next_byte, 0x60);
}

// append_envelope writes exactly the record the format describes: zeros,
// the sealed block, the scrambled signature and the register itself.
TEST(VerifyEnvelope, PackerRecordIsTheDescribedOne) {
    envelope_fixture::SealedFile sealed = envelope_fixture::sealed_file(envelope_fixture::sample_members(), "Autor");
    zuv::Bytes front(sealed.bytes.begin(), sealed.bytes.begin() + (long)sealed.envelope_position);
    uint8_t block[SEALED_BLOCK_SIZE];
    expected_block(front, "Autor", block);
    zuv::Bytes record(sealed.bytes.begin() + (long)sealed.envelope_position, sealed.bytes.end());
    EXPECT_EQ(record, record_for("Autor", block));
}

// Any single changed byte in front of the envelope, wherever it lies,
// changes the file digest and fails both comparisons; the signature is
// still filled and the position still restored.
TEST(VerifyEnvelope, AChangedByteInFrontOfTheEnvelopeFails) {
    envelope_fixture::SealedFile sealed = envelope_fixture::sealed_file(envelope_fixture::sample_members(), "Podpis");
    size_t archive = sealed.archive_start;
    struct Case {
        const char *where;
        size_t offset;
    } cases[] = {
        {"stub header", 8},
        {"stub code", 34},
        {"gap", archive - 2},
        {"main header", archive + 12},
        {"member header", archive + sealed.layout.member_headers[1] + 9},
        {"member data", archive + sealed.layout.member_data[0] + 100},
        {"end marker", archive + sealed.layout.end_marker + 3},
        {"last byte in front", sealed.envelope_position - 1},
    };
    for (const Case &c : cases) {
        for (uint8_t flip : {0x01, 0x80}) {
            envelope_fixture::SealedFile damaged = sealed;
            damaged.bytes[c.offset] ^= flip;
            Verification v = verify(damaged);
            EXPECT_EQ(v.result, 2) << c.where;
            EXPECT_EQ(v.output, CHECKING) << c.where;
            EXPECT_FALSE(v.intact) << c.where;
            EXPECT_EQ(v.signature, "Podpis") << c.where;
            EXPECT_EQ(v.position_after, first_member_header(sealed)) << c.where;
        }
    }
}

// Damage to the record itself, or a position that does not lead to it:
// each is one failure, or two when the record passes its own check but no
// longer matches the file.
TEST(VerifyEnvelope, ADamagedOrMisplacedRecordFails) {
    envelope_fixture::SealedFile sealed = envelope_fixture::sealed_file(envelope_fixture::sample_members(), "Podpis");
    int64_t position = (int64_t)sealed.envelope_position;
    struct Case {
        const char *what;
        void (*damage)(envelope_fixture::SealedFile &);
        int64_t position_shift;
        int expected;
    } cases[] = {
        {"ordinary CRC instead of its complement", envelope_fixture::store_ordinary_record_crc, 0, 1},
        {"reserved byte changed", [](envelope_fixture::SealedFile &s) { s.bytes[s.envelope_position + 3] = 1; }, 0, 1},
        {"CRC byte changed", [](envelope_fixture::SealedFile &s) { s.bytes[s.envelope_position + 119] ^= 4; }, 0, 1},
        {"sealed block changed, CRC renewed",
         [](envelope_fixture::SealedFile &s) {
             s.bytes[s.envelope_position + 20] ^= 1;
             renew_record_crc(s);
         },
         0, 2},
        {"signature changed, CRC renewed",
         [](envelope_fixture::SealedFile &s) {
             s.bytes[s.envelope_position + 40] ^= 1;
             renew_record_crc(s);
         },
         0, 2},
        {"position one byte early", nullptr, -1, 1},
        {"position one byte late", nullptr, 1, 1},
        {"position at the end of the file", nullptr, 120, 1},
        {"position far past the end", nullptr, 100000, 1},
        {"position before the start", nullptr, -position - 1, 1},
    };
    for (const Case &c : cases) {
        envelope_fixture::SealedFile damaged = sealed;
        if (c.damage) c.damage(damaged);
        Verification v = verify(damaged.bytes, position + c.position_shift, first_member_header(sealed));
        EXPECT_EQ(v.result, c.expected) << c.what;
        EXPECT_EQ(v.output, CHECKING) << c.what;
        EXPECT_FALSE(v.intact) << c.what;
        EXPECT_EQ(v.position_after, first_member_header(sealed)) << c.what;
    }
}

// The result counts the two comparisons separately: records sealed to
// unseal into a block with the first, the second or both halves wrong.
TEST(VerifyEnvelope, TheTwoComparisonsAreCountedSeparately) {
    zuv::Bytes file = zuv::make_sfx(zuv::minimal_stub(), zuv::Bytes(500, 0x5A));
    uint8_t good[SEALED_BLOCK_SIZE];
    expected_block(file, "Sig", good);
    struct Case {
        bool first_wrong, second_wrong;
        int expected;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 2}};
    for (const Case &c : cases) {
        uint8_t block[SEALED_BLOCK_SIZE];
        memcpy(block, good, sizeof block);
        if (c.first_wrong) block[15] ^= 0x40;
        if (c.second_wrong) block[16] ^= 0x01;
        zuv::Bytes sealed = file;
        zuv::Bytes record = record_for("Sig", block);
        sealed.insert(sealed.end(), record.begin(), record.end());
        Verification v = verify(sealed, (int64_t)file.size(), 40);
        EXPECT_EQ(v.result, c.expected) << c.first_wrong << c.second_wrong;
        EXPECT_EQ(v.intact, c.expected == 0);
    }
}

// Signatures at the edges: none at all, all 76 characters with no NUL left
// (shown whole), and bytes above 127, which the verifier reads as signed
// chars and the packer as unsigned ones.
TEST(VerifyEnvelope, SignaturesOfEveryShapeVerify) {
    const std::string full(76, 'S');
    const std::string cases[] = {"", "A", full.substr(0, 75) + "E", std::string("Kr\xE1sn\xFD den \x80\xFF", 12)};
    for (const std::string &signature : cases) {
        envelope_fixture::SealedFile sealed = envelope_fixture::sealed_file(envelope_fixture::sample_members(), signature);
        Verification v = verify(sealed);
        EXPECT_EQ(v.result, 0) << signature;
        EXPECT_EQ(v.signature, signature);
        EXPECT_EQ(v.output, std::string(CHECKING) + INTACT);
    }
}

// The packer refuses what the record cannot carry.
TEST(VerifyEnvelope, PackerRefusesSignaturesTheRecordCannotCarry) {
    zuv::Bytes file = zuv::minimal_stub();
    EXPECT_THROW(zuv::append_envelope(file, std::string(77, 'x')), std::invalid_argument);
    EXPECT_THROW(zuv::append_envelope(file, std::string("a\0b", 3)), std::invalid_argument);
    EXPECT_EQ(file, zuv::minimal_stub());
}

// A sealed reference file, pinned byte for byte: a change of any envelope
// constant, of the digest, the transform or the record layout shows here.
// The file in front is a fixed pattern, so the pin depends on nothing but
// the envelope. Renew it only when the format is meant to change.
TEST(VerifyEnvelope, ReferenceEnvelopeIsPinned) {
    zuv::Bytes file;
    for (int i = 0; i < 3000; i++) file.push_back((uint8_t)(i * 31 + (i >> 5)));
    zuv::Bytes sealed = file;
    zuv::append_envelope(sealed, "Referencni obalka ZEDEVU");
    static const char PINNED[] =
        "00000000000000009BAF4F59441C068C8B22771E9F836AFA5D2D069F577C44AC70046769F58AD55C"
        "C9CAA9BCB6F9E8EFE5CBD7F1FDE28691BC8DDCDA93B992F9F084E7E9F58AD5DC9BAFCFD9C49C868C"
        "8BA2F79E9F83EAFADDAD869FD7FCC4ACF084E7E9F58AD5DC9BAFCFD9C49C868C8BA2F79EC991FF8A";
    std::string record_hex;
    for (size_t i = file.size(); i < sealed.size(); i++) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02X", sealed[i]);
        record_hex += pair;
    }
    EXPECT_EQ(record_hex, PINNED);
    // The extractor accepts the pinned bytes themselves.
    zuv::Bytes pinned = file;
    for (size_t i = 0; i + 1 < sizeof PINNED; i += 2)
        pinned.push_back((uint8_t)std::stoi(std::string(PINNED + i, 2), nullptr, 16));
    Verification v = verify(pinned, (int64_t)file.size(), 0);
    EXPECT_EQ(v.result, 0);
    EXPECT_EQ(v.signature, "Referencni obalka ZEDEVU");
}

}  // namespace
