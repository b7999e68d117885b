// The DOS stub keeps a good file that a failed member was to replace: the
// member goes to a temporary beside it, and only a complete, sound member
// deletes the old file and takes its name (INT 21h 41h, then 56h).
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

const std::string GOOD_TEXT = "the good file\r\n";

zuv::Member replacement(size_t size) {
    zuv::Member m;
    m.name = "NUM.TXT";
    for (size_t i = 0; i < size; i++) m.data.push_back((uint8_t)('a' + i % 23));
    m.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    return m;
}

// Compressed data whose first block describes half a code: a damaged table.
const zuv::Bytes HALF_A_CODE = {0x00, 0x01, 0x09, 0x00, 0x00, 0x00};

// A damaged table, a CRC error, a wrong password and a break while the
// member is written (INT 23h on its second write) each leave NUM.TXT as it
// was and no temporary behind; a sound member replaces it.
TEST(DosKeepGoodFiles, AFailedMemberLeavesTheFileItWasToReplace) {
    e2e::TempDir root;
    zuv::MainHeader main;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    zuv::Member damaged = replacement(3000);
    damaged.method = 1;
    damaged.packed = HALF_A_CODE;
    zuv::Member bad_crc = replacement(3000);
    bad_crc.file_crc = 0x12345678;
    zuv::Member garbled = replacement(3000);
    garbled.password = "right";
    zuv::Member big = replacement(60000);
    zuv::Member sound = replacement(3000);
    struct Case {
        const char *what;
        zuv::Member member;
        std::vector<std::string> arguments;
        std::string printed_end;
        int exit_code;
    } cases[] = {
        {"damaged table", damaged, {"-y"}, "\nSoubor je poskozen\n", 1},
        {"CRC error", bad_crc, {"-y"}, "Chyba v kontrolnim souctu (CRC)!\n    1 soubor(u)\n\nDoslo k     1 chybam!\n", 1},
        {"wrong password", garbled, {"-gwrong", "-y"},
         "Chyba v kontrolnim souctu (CRC)!\n    1 soubor(u)\n\nDoslo k     1 chybam!\n", 1},
        {"break", big, {"-y", "-i"}, "Rozbaluji NUM.TXT, \nBREAK!\n", 1},
        {"sound", sound, {"-y"}, "OK   \n    1 soubor(u)\n", 0},
    };
    e2e::write_file(root.file("NUM.TXT"), GOOD_TEXT);
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> dos_cases;
    for (size_t i = 0; i < std::size(cases); i++) {
        std::string program = "SFX" + std::to_string(i) + ".EXE";
        e2e::write_file(root.file(program),
                        zuv::make_sfx(e2e::read_file(ZEDEVU_EXE), zuv::build_archive(main, {cases[i].member})));
        std::vector<std::string> arguments = {i == 3 ? "/B2" : "/B0", "C:\\H" + std::to_string(i) + ".LOG",
                                              "C:\\" + program};
        arguments.insert(arguments.end(), cases[i].arguments.begin(), cases[i].arguments.end());
        dos_cases.push_back({"HOOK21.EXE", arguments, "", {}, {root.file("NUM.TXT")}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), dos_cases);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        std::string output = dosbox::unix_lines(results[i].output);
        ASSERT_GE(output.size(), c.printed_end.size()) << c.what << output;
        EXPECT_EQ(output.substr(output.size() - c.printed_end.size()), c.printed_end) << c.what << "\n" << output;
        EXPECT_EQ(results[i].exit_code, c.exit_code) << c.what;
        EXPECT_EQ(e2e::list_directory(results[i].directory), std::vector<std::string>{"NUM.TXT"}) << c.what;
        zuv::Bytes expected = c.exit_code == 0 ? c.member.data : e2e::bytes_of(GOOD_TEXT);
        EXPECT_EQ(e2e::read_file(results[i].directory + "/NUM.TXT"), expected) << c.what;
    }
}

}  // namespace
