// What one member can do to the run around it, on the DOS stub under
// DOSBox: the display program written by the run, bytes hidden in a
// member's data and a size the seek cannot reach, counts beyond 16 bits,
// names that would steer ANSI.SYS, and compressed data cut short or
// damaged anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

const uint32_t STAMP = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);

zuv::Member member(const std::string &name, const zuv::Bytes &data) { return e2e::member_of(name, data, STAMP); }

zuv::Bytes sfx_of(const std::vector<zuv::Member> &members) {
    zuv::MainHeader main;
    main.date_time = STAMP;
    return zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), zuv::build_archive(main, members));
}

size_t count_of(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

// The logging display program as ZUV$DISP.EXE, and a member holding the same
// program grown to 60000 bytes, stored under the names DOS takes for it:
// while that member is written no notice goes out (the program would run
// half-written); once it is complete the archive's own program gets the
// notices, as the format intends on DOS.
TEST(DosMemberFaults, NoNoticeWhileTheDisplayProgramIsWritten) {
    struct Case {
        std::string stored;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"zuv$disp.exe", {"-y", "-d"}},
        {".\\ZUV$DISP.EXE", {"-y", "-d"}},
        {"SUB\\Zuv$Disp.Exe", {"-e", "-y", "-d"}},
        {"./ZUV$DISP.EXE", {"-y", "-d"}},
    };
    e2e::TempDir root, fixtures;
    fs::copy_file(DOS_LOG_DISPLAY_EXE, fixtures.file("ZUV$DISP.EXE"));
    zuv::Bytes program = e2e::read_file(DOS_LOG_DISPLAY_EXE);
    ASSERT_LT(program.size(), 26624u);  // whole after the first block: a run would show
    program.resize(60000, 0x90);
    std::vector<dosbox::DosCase> dos_cases;
    for (size_t i = 0; i < cases.size(); i++) {
        std::string module = "SFX" + std::to_string(i) + ".EXE";
        e2e::write_file(root.file(module), sfx_of({member("A.TXT", e2e::bytes_of("abc")), member(cases[i].stored, program),
                                                   member("B.TXT", e2e::bytes_of("def"))}));
        dos_cases.push_back({module, cases[i].arguments, "", {}, {fixtures.file("ZUV$DISP.EXE")}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), dos_cases);
    for (size_t i = 0; i < cases.size(); i++) {
        const std::string output = dosbox::unix_lines(results[i].output);
        std::string base = cases[i].stored.substr(cases[i].stored.rfind('\\') + 1);
        EXPECT_EQ(count_of(output, "tail "), 8u) << cases[i].stored << "\n" << output;
        EXPECT_EQ(count_of(output, " A.TXT "), 3u) << cases[i].stored;
        EXPECT_EQ(count_of(output, " B.TXT "), 4u) << cases[i].stored;  // and the end notice
        EXPECT_EQ(count_of(output, cases[i].stored + " 60000"), 0u) << cases[i].stored;
        EXPECT_EQ(e2e::read_file(results[i].directory + "/ZUV$DISP.EXE"), program) << cases[i].stored;
        EXPECT_EQ(results[i].exit_code, 0) << cases[i].stored;
    }
}

// The same member sent to the current directory by a target directory that
// leads there by another way: the guard compares what DOS makes of both
// paths, not how they are spelled.
TEST(DosMemberFaults, NoNoticeWhileTheDisplayProgramIsWrittenThroughATargetDirectory) {
    const std::vector<std::string> targets = {"..\\" + dosbox::case_name(0) + "\\", "\\" + dosbox::case_name(1) + "\\",
                                              "C:.\\", "c:..\\" + dosbox::case_name(3) + "\\.\\"};
    e2e::TempDir root, fixtures;
    fs::copy_file(DOS_LOG_DISPLAY_EXE, fixtures.file("ZUV$DISP.EXE"));
    zuv::Bytes program = e2e::read_file(DOS_LOG_DISPLAY_EXE);
    program.resize(60000, 0x90);
    std::vector<dosbox::DosCase> dos_cases;
    for (size_t i = 0; i < targets.size(); i++) {
        std::string module = "SFX" + std::to_string(i) + ".EXE";
        e2e::write_file(root.file(module), sfx_of({member("A.TXT", e2e::bytes_of("abc")), member("ZUV$DISP.EXE", program),
                                                   member("B.TXT", e2e::bytes_of("def"))}));
        dos_cases.push_back({module, {"-y", "-d", targets[i]}, "", {}, {fixtures.file("ZUV$DISP.EXE")}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), dos_cases);
    for (size_t i = 0; i < targets.size(); i++) {
        const std::string output = dosbox::unix_lines(results[i].output);
        EXPECT_EQ(count_of(output, "tail "), 8u) << targets[i] << "\n" << output;
        EXPECT_EQ(count_of(output, " A.TXT 3 "), 3u) << targets[i];
        EXPECT_EQ(count_of(output, " B.TXT 3 "), 4u) << targets[i];  // and the end notice
        EXPECT_EQ(count_of(output, "ZUV$DISP.EXE 60000"), 0u) << targets[i];
        EXPECT_EQ(e2e::read_file(results[i].directory + "/ZUV$DISP.EXE"), program) << targets[i];
        EXPECT_EQ(results[i].exit_code, 0) << targets[i];
    }
}

// The frame and the data of a member, as they would follow another one.
zuv::Bytes frame_and_data(const zuv::Member &m) {
    zuv::Bytes data = zuv::pack_member_data(m);
    zuv::Bytes out = zuv::encode_header_frame(zuv::member_fields(m, data));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Runs every case's module under DOSBox and natively; the outputs, exit
// codes and files left must agree.
struct AgreeCase {
    const char *what;
    zuv::Bytes module;
    std::vector<std::string> arguments;
    const char *never_shown;  // text that neither build may print
};

void expect_dos_agrees(const std::vector<AgreeCase> &cases) {
    e2e::TempDir root, native;
    std::vector<dosbox::DosCase> dos_cases;
    for (size_t i = 0; i < cases.size(); i++) {
        std::string module = "M" + std::to_string(i) + ".EXE";
        e2e::write_file(root.file(module), cases[i].module);
        dos_cases.push_back({module, cases[i].arguments, "", {}, {}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), dos_cases);
    for (size_t i = 0; i < cases.size(); i++) {
        std::string module = "M" + std::to_string(i) + ".EXE";
        std::string directory = dosbox::case_name(i);
        fs::create_directory(native.file(directory));
        e2e::write_file(native.file(module), cases[i].module);
        e2e::RunResult expected = e2e::run_zedevu("../" + module, cases[i].arguments, native.file(directory));
        std::string dos_output = dosbox::replace_all(dosbox::unix_lines(results[i].output), "C:\\" + module, "../" + module);
        EXPECT_TRUE(dos_output == expected.output) << cases[i].what << "\n" << dos_output.substr(0, 2000) << "\n--\n"
                                                   << expected.output.substr(0, 2000);
        EXPECT_EQ(results[i].exit_code, expected.exit_code) << cases[i].what;
        EXPECT_EQ(expected.output.find(cases[i].never_shown), std::string::npos) << cases[i].what;
        EXPECT_EQ(dosbox::tree_of(results[i].directory), dosbox::tree_of(native.file(directory))) << cases[i].what;
    }
}

// A header hidden behind a member's codes and in a directory's data is
// passed over by every command; a compressed size whose seek the stream
// cannot make is the archive read error, with no member taken from the
// data; 32768 CRC errors are counted as such and fail the run; a name with
// ESC sequences shows '?' for them. The stub does all this as the native
// build does.
TEST(DosMemberFaults, MembersTheNativeBuildHandlesAlike) {
    zuv::Member readme = member("README.TXT", e2e::bytes_of("Precti si me.\r\nPrecti si me.\r\n"));
    readme.method = 1;
    zuv::Bytes hidden = frame_and_data(member("HIDDEN.BAT", e2e::bytes_of("echo pozde\r\n")));
    zuv::Bytes readme_data = zuv::pack_member_data(readme);
    readme_data.insert(readme_data.end(), 2, 0);  // the decoder's two bytes of lookahead
    readme_data.insert(readme_data.end(), hidden.begin(), hidden.end());
    readme.packed = readme_data;
    zuv::Member doc = member("DOC", {});
    doc.file_type = zuv::TYPE_DIRECTORY;
    doc.access_mode = 0x10;
    doc.packed = hidden;
    zuv::Bytes hiding = sfx_of({readme, doc, member("SETUP.INF", e2e::bytes_of("[setup]\r\n"))});

    zuv::Member big = member("BIG.BIN", {});
    big.packed = frame_and_data(member("HIDDEN.TXT", e2e::bytes_of("skryty\r\n")));
    big.compressed_size = 0x7FFFFFF0u;
    zuv::Bytes overflowing = sfx_of({big});

    zuv::Member bad = member("E.BIN", {});
    bad.file_crc = 1;
    zuv::Bytes errors = sfx_of(std::vector<zuv::Member>(32768, bad));

    zuv::Bytes escapes = sfx_of({member("A\x1b[2JB.TXT", e2e::bytes_of("abc"))});

    expect_dos_agrees({
        {"hidden: listing", hiding, {"-l"}, "HIDDEN"},
        {"hidden: testing", hiding, {"-t", "-i"}, "HIDDEN"},
        {"hidden: extracting", hiding, {"-x", "-y", "-i"}, "HIDDEN"},
        {"overflowing size: listing", overflowing, {"-l"}, "HIDDEN"},
        {"overflowing size: not selected", overflowing, {"-x", "-y", "X.*"}, "HIDDEN"},
        {"32768 errors", errors, {"-t", "-i"}, "-32768"},
        {"escapes: listing", escapes, {"-l"}, "\x1b"},
        {"escapes: verbose listing", escapes, {"-v"}, "\x1b"},
        {"escapes: testing", escapes, {"-t", "-i"}, "\x1b"},
    });
}

// The repository's own sources, in name order: text with matches near and
// far, across the window's end.
zuv::Bytes source_text(size_t size) {
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(fs::path(ZEDEVU_SOURCE_DIR) / "src"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    zuv::Bytes text;
    for (const fs::path &file : files) {
        zuv::Bytes content = e2e::read_file(file.string());
        text.insert(text.end(), content.begin(), content.end());
        if (text.size() >= size) break;
    }
    text.resize(size);
    return text;
}

// Bytes whose values are far from equally common (value k about twice as
// rare as k - 1), with repeats from a few bytes and from far back: literal
// and position codes longer than their tables' bits, so that the decoder
// walks trees, beside plain table lookups.
zuv::Bytes skewed_bytes(size_t size) {
    zuv::Bytes out;
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1103515245u + 12345u; };
    while (out.size() < size) {
        uint32_t r = next() >> 8;
        if (r % 16 == 0 && out.size() > 26000) {
            size_t from = out.size() - 20000 - (r >> 4) % 6000;
            for (int i = 0; i < 24; i++) out.push_back(out[from + i]);
        } else if (r % 16 == 1 && out.size() > 3) {
            for (int i = 0; i < 5; i++) out.push_back(out[out.size() - 3]);
        } else {
            out.push_back((uint8_t)(__builtin_ctz(next() | 0x80000000u) * 7));
        }
    }
    out.resize(size);
    return out;
}

// One compressed member and an untouched stored one after it, and where
// the compressed member's data lies in the module.
struct CompressedModule {
    zuv::Bytes module;
    size_t data_start, data_size;
};

CompressedModule compressed_module(const zuv::Bytes &data, uint8_t method) {
    zuv::Member packed = member("DATA.BIN", data);
    packed.method = method;
    zuv::MainHeader main;
    main.date_time = STAMP;
    zuv::Layout layout;
    zuv::Bytes archive = zuv::build_archive(main, {packed, member("AFTER.TXT", e2e::bytes_of("po\r\n"))}, &layout);
    zuv::Bytes stub = e2e::read_file(ZEDEVU_EXE);
    CompressedModule m{zuv::make_sfx(stub, archive), stub.size() + layout.member_data[0],
                       layout.member_headers[1] - layout.member_data[0]};
    return m;
}

// Compressed data decodes, fails on a cut file and on damaged bytes exactly
// as natively: the same bytes and progress shown, the same message at the
// same member, the same exit code and files. The cuts fall at the first
// bytes, at the stub's 64-byte reads and around them, and deep inside; the
// damage flips one byte in turn at places spread over the data.
TEST(DosMemberFaults, CompressedDataCutOrDamagedFailsAsNatively) {
    CompressedModule text = compressed_module(source_text(150000), 1);
    CompressedModule text3 = compressed_module(source_text(90000), 3);
    CompressedModule skewed = compressed_module(skewed_bytes(120000), 2);
    std::vector<AgreeCase> cases = {
        {"text, method 1, tested", text.module, {"-t"}, "\x1b"},
        {"text, method 3, extracted", text3.module, {"-x", "-y"}, "\x1b"},
        {"skewed bytes, method 2, extracted", skewed.module, {"-x", "-y"}, "\x1b"},
    };
    std::deque<std::string> names;  // the cases' texts, which stay where they are
    for (const CompressedModule *m : {&text, &skewed}) {
        std::string kind = m == &text ? "text" : "skewed bytes";
        const size_t cuts[] = {0, 1, 2, 3, 63, 64, 65, 66, 128, 1001, 4099, m->data_size / 2, m->data_size - 2};
        for (size_t cut : cuts) {
            names.push_back(kind + " cut after " + std::to_string(cut) + " bytes of data");
            zuv::Bytes module(m->module.begin(), m->module.begin() + (long)(m->data_start + cut));
            cases.push_back({names.back().c_str(), module, {"-t"}, "\x1b"});
        }
        for (unsigned k = 1; k <= 9; k++) {
            size_t at = m->data_size * k / 10 + k;
            names.push_back(kind + ", byte " + std::to_string(at) + " of data damaged");
            zuv::Bytes module = m->module;
            module[m->data_start + at] ^= (uint8_t)(0x5A + k);
            cases.push_back({names.back().c_str(), module, {"-t"}, "\x1b"});
        }
    }
    expect_dos_agrees(cases);
}

}  // namespace
