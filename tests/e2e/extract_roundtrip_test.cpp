// Round trips: the packer's members, stored and compressed with every
// method, plain and garbled, come back byte for byte under e, x and t.
#include <gtest/gtest.h>

#include <random>

#include "extract_fixture.h"

namespace {

using namespace extract_test;

struct Content {
    const char *name;
    Bytes data;
};

std::vector<Content> contents(std::mt19937 &random) {
    Bytes all_values(256 * 3);
    for (size_t i = 0; i < all_values.size(); i++) all_values[i] = (uint8_t)i;
    Bytes noise(100000);
    for (uint8_t &b : noise) b = (uint8_t)random();
    Bytes mixed = sample_data(150000, 3);
    for (size_t i = 0; i < 20000; i++) mixed[70000 + i] = noise[i];
    return {
        {"EMPTY.BIN", {}},
        {"ONE.BIN", {0x42}},
        {"RUN.BIN", Bytes(200000, 'r')},
        {"VALUES.BIN", all_values},
        {"TEXT.TXT", sample_data(90000)},
        {"NOISE.BIN", noise},
        {"MIXED.BIN", mixed},
    };
}

// Every content with every method, in one archive of many members, comes
// back identical; t agrees.
TEST(RoundTrip, EveryMethodGivesTheSameBytesBack) {
    unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<Content> all = contents(random);
    std::vector<zuv::Member> members;
    for (uint8_t method = 0; method <= 3; method++)
        for (const Content &c : all) members.push_back(member("M" + std::to_string(method) + "\\" + c.name, c.data, method));
    Sfx sfx;
    sfx.write(members);
    e2e::RunResult result = sfx.run({"-x", "-y", "-i"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    for (const zuv::Member &m : members) {
        std::string path = m.name;
        path[2] = '/';
        EXPECT_TRUE(e2e::read_file(sfx.file(path)) == m.data) << m.name;
    }
    e2e::RunResult tested = sfx.run({"-t", "-i"});
    EXPECT_EQ(tested.exit_code, 0);
    EXPECT_EQ(tested.output.find("Chyba"), std::string::npos);
}

// Garbled members, stored and compressed, with passwords of one and of
// many characters, decrypt with the right password under e.
TEST(RoundTrip, GarbledMembersComeBackWithTheirPassword) {
    for (const char *password : {"k", "Dlouhe heslo 123"}) {
        std::vector<zuv::Member> members;
        for (uint8_t method : {0, 1, 3}) {
            zuv::Member m = member("D\\G" + std::to_string(method) + ".BIN", sample_data(70000, method), method);
            m.password = password;
            m.password_modifier = (uint8_t)(0x30 + method);
            members.push_back(m);
        }
        Sfx sfx;
        sfx.write(members);
        e2e::RunResult result = sfx.run({"-e", "-y", "-i", std::string("-g") + password});
        EXPECT_EQ(result.exit_code, 0) << password << result.output;
        for (const zuv::Member &m : members)
            EXPECT_TRUE(e2e::read_file(sfx.file(m.name.substr(2))) == m.data) << password << " " << m.name;
    }
}

}  // namespace
