// The packer streams members and packs them, and the pieces of large ones,
// on several threads: the output is the same byte for byte for any number
// of jobs, and extracts to the files packed, whatever their size.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "compressor.h"
#include "harness.h"

namespace {

const uint32_t SEED = 8152;

zuv::Bytes mixed_bytes(size_t n, uint32_t seed, int noise_percent) {
    std::mt19937 random(seed);
    zuv::Bytes out;
    static const char TEXT[] = "the window holds what was written last; ";
    while (out.size() < n) {
        if ((int)(random() % 100) < noise_percent) out.push_back((uint8_t)random());
        else out.insert(out.end(), TEXT, TEXT + sizeof TEXT - 1);
    }
    out.resize(n);
    return out;
}

struct File {
    std::string name;
    zuv::Bytes data;
    zuv::Bytes extracted;  // what extraction writes: text members get CR LF again
};

const size_t PIECE = zuv::PIECE_SIZE;

// A CR LF exactly across the packer's 256 KiB reads, lone CRs, a CR that
// ends a compressed piece with the LF of a CR LF beginning the next (after
// the CR LF that comes first, a byte less in the stored text counts), and
// a CR at the very end of a text member.
zuv::Bytes text_with_line_ends() {
    zuv::Bytes text = mixed_bytes(PIECE + 200000, SEED, 0);
    for (size_t i = 1000; i < text.size(); i += 777) text[i] = '\n';
    text[262143] = '\r';
    text[262144] = '\n';
    text[300000] = '\r';
    text[PIECE] = '\r';
    text[PIECE + 1] = '\r';
    text[PIECE + 2] = '\n';
    text.push_back('\r');
    return text;
}

const size_t NOISE_SIZE = 2 * PIECE + 1000;
const size_t TINY_NOISE_SIZE = 3000;

// Text as the extractor writes it back: a CR LF stored as LF, every LF
// written as CR LF.
zuv::Bytes as_extracted_text(const zuv::Bytes &text) {
    zuv::Bytes dos_text;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n') dos_text.push_back('\r');
        dos_text.push_back(text[i]);
    }
    return dos_text;
}

std::vector<File> files() {
    std::vector<File> list;
    auto add = [&](const std::string &name, const zuv::Bytes &data) { list.push_back({name, data, data}); };
    add("BIG.DAT", mixed_bytes(2 * PIECE + 300000, SEED + 1, 2));  // three pieces
    add("NOISE.DAT", mixed_bytes(NOISE_SIZE, SEED + 2, 100));       // stored: its compressed form is larger
    add("EMPTY.DAT", {});
    // Members of one piece that do not get smaller are stored from that
    // piece; a text one as its CR LF became LF.
    add("TINY.DAT", mixed_bytes(TINY_NOISE_SIZE, SEED + 20, 100));
    zuv::Bytes tiny_text = mixed_bytes(TINY_NOISE_SIZE, SEED + 21, 100);
    for (size_t i = 100; i + 1 < tiny_text.size(); i += 97) {
        tiny_text[i] = '\r';
        tiny_text[i + 1] = '\n';
    }
    list.push_back({"TINY.TXT", tiny_text, as_extracted_text(tiny_text)});
    for (int i = 0; i < 12; i++) add("SMALL" + std::to_string(i) + ".DAT", mixed_bytes(5000 + 999 * i, SEED + 3 + i, 5));
    zuv::Bytes text = text_with_line_ends();
    list.push_back({"LINES.TXT", text, as_extracted_text(text)});
    return list;
}

// Each method gives the same self-extracting file, sealed and garbled, with
// one job, two and fifteen, and it extracts to the files packed; the member
// that does not get smaller is stored.
TEST(ZuvJobs, AnyNumberOfJobsGivesTheSameFileAndItExtracts) {
    std::cout << "seed " << SEED << "\n";
    e2e::TempDir dir;
    mkdir(dir.file("in").c_str(), 0755);
    std::vector<File> list = files();
    for (const File &f : list) e2e::write_file(dir.file("in/" + f.name), f.data);
    for (const char *method : {"0", "1", "2", "3"}) {
        zuv::Bytes first;
        for (const char *jobs : {"1", "2", "15"}) {
            std::string output = std::string("M") + method + "J" + jobs + ".EXE";
            e2e::RunResult packed =
                e2e::run_zuv({"--method", method, "--jobs", jobs, "--date", "2001-02-03 04:05:06", "--archive-name",
                              "SETUP.EXE", "--text-ext", ".TXT", "--password", "heslo", "--seal", "Podpis", "--base",
                              "in", output, "in"},
                             dir.path());
            ASSERT_EQ(packed.exit_code, 0) << packed.errors;
            zuv::Bytes bytes = e2e::read_file(dir.file(output));
            if (first.empty()) first = bytes;
            else EXPECT_TRUE(bytes == first) << "method " << method << " with " << jobs << " jobs";
        }
        std::string out = std::string("out") + method;
        mkdir(dir.file(out).c_str(), 0755);
        std::string module = std::string("../M") + method + "J15.EXE";
        e2e::RunResult run = e2e::run_zedevu(module, {"-y", "-i", "-gheslo"}, dir.file(out));
        EXPECT_EQ(run.exit_code, 0) << run.output;
        for (const File &f : list)
            EXPECT_TRUE(e2e::read_file(dir.file(out + "/" + f.name)) == f.extracted) << "method " << method << " " << f.name;
        e2e::RunResult listing = e2e::run_zedevu(module.substr(3), {"-v"}, dir.path());
        size_t at = listing.output.find("NOISE.DAT");
        ASSERT_NE(at, std::string::npos) << listing.output;
        char stored[64];
        std::snprintf(stored, sizeof stored, "%10zu %10zu 1.000", NOISE_SIZE, NOISE_SIZE);
        EXPECT_NE(listing.output.find(stored, at), std::string::npos) << listing.output;
        at = listing.output.find("TINY.DAT");
        ASSERT_NE(at, std::string::npos) << listing.output;
        std::snprintf(stored, sizeof stored, "%10zu %10zu 1.000", TINY_NOISE_SIZE, TINY_NOISE_SIZE);
        EXPECT_NE(listing.output.find(stored, at), std::string::npos) << listing.output;
    }
}

// A tree of many members made ahead of the writer in bounded numbers:
// stored ones (no work for the threads) and compressed ones among
// directories, each method's file the same for one job and fifteen, and
// every member extracted under its own name in its own directory.
TEST(ZuvJobs, ManySmallMembersComeOutInOrderWithAnyJobs) {
    e2e::TempDir dir;
    std::vector<std::string> paths;
    for (int d = 0; d < 4; d++) {
        std::string directory = "in/D" + std::to_string(d);
        mkdir(dir.file("in").c_str(), 0755);
        mkdir(dir.file(directory).c_str(), 0755);
        for (int f = 0; f < 40; f++) {
            std::string path = directory + "/F" + std::to_string(f) + ".DAT";
            e2e::write_file(dir.file(path), mixed_bytes((size_t)(f * 37 + d), SEED + (uint32_t)(d * 100 + f), 3));
            paths.push_back(path);
        }
    }
    for (const char *method : {"0", "1"}) {
        zuv::Bytes first;
        for (const char *jobs : {"1", "15"}) {
            std::string output = std::string("M") + method + "J" + jobs + ".EXE";
            e2e::RunResult packed = e2e::run_zuv(
                {"--method", method, "--jobs", jobs, "--date", "2001-02-03 04:05:06", "--archive-name", "SETUP.EXE",
                 "--base", "in", output, "in"},
                dir.path());
            ASSERT_EQ(packed.exit_code, 0) << packed.errors;
            zuv::Bytes bytes = e2e::read_file(dir.file(output));
            if (first.empty()) first = bytes;
            else EXPECT_TRUE(bytes == first) << "method " << method;
        }
        std::string out = std::string("out") + method;
        mkdir(dir.file(out).c_str(), 0755);
        e2e::RunResult run = e2e::run_zedevu(std::string("../M") + method + "J15.EXE", {"-x", "-y", "-i"}, dir.file(out));
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(e2e::list_directory(dir.file(out)), (std::vector<std::string>{"D0", "D1", "D2", "D3"}));
        for (const std::string &path : paths)
            EXPECT_TRUE(e2e::read_file(dir.file(out + "/" + path.substr(3))) == e2e::read_file(dir.file(path)))
                << "method " << method << " " << path;
    }
}

// --jobs takes a number from 1 to 256.
TEST(ZuvJobs, JobsOutsideTheirRangeAreABadCommandLine) {
    e2e::TempDir dir;
    for (const char *jobs : {"0", "257", "x"}) {
        e2e::RunResult packed = e2e::run_zuv({"--jobs", jobs, "OUT.EXE"}, dir.path());
        EXPECT_EQ(packed.exit_code, 2) << jobs;
        EXPECT_NE(packed.errors.find("--jobs needs a number from 1 to 256"), std::string::npos) << packed.errors;
    }
}

}  // namespace
