// The pause before the damaged-envelope message, timed by the clock that
// HOOK21.EXE plays: it moves on 5 hundredths at each reading, so the number
// of readings tells how long the stub waited by the clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "dosbox_runner.h"
#include "harness.h"
#include "seal.h"

namespace {

zuv::Bytes damaged_envelope_sfx() {
    zuv::MainHeader main;
    main.date_time = zuv::dos_stamp(2024, 1, 2, 3, 4, 6);
    main.flags = zuv::FLAG_SECURED;
    std::vector<zuv::Member> members = {e2e::member_of("OBALKA.TXT", "zapecetenu\n", main.date_time)};
    zuv::Bytes stub = e2e::read_file(ZEDEVU_EXE);
    main.envelope_position = (uint32_t)zuv::make_sfx(stub, zuv::build_archive(main, members)).size();
    zuv::Bytes file = zuv::make_sfx(stub, zuv::build_archive(main, members));
    zuv::append_envelope(file, "Podepsano");
    file[main.envelope_position - 20] ^= 0x01;  // a byte of the archive, under the digest
    return file;
}

// The pause lasts at least 5 whole seconds by the clock, and not a reading
// more, wherever in a second it starts and across midnight too: 101 readings
// of a clock that moves on 5 hundredths each are 5.00 seconds from the first.
TEST(DosPause, TheEnvelopePauseLastsFiveWholeSecondsByTheClock) {
    struct Case {
        const char *what;
        const char *start;  // hundredths after midnight
    };
    const std::vector<Case> table = {
        {"late in a second", "4320095"},
        {"at the start of a second", "4320000"},
        {"across midnight", "8639900"},
    };
    e2e::TempDir root, native;
    zuv::Bytes sfx = damaged_envelope_sfx();
    e2e::write_file(root.file("SFX.EXE"), sfx);
    std::filesystem::copy_file(DOS_HOOK21_EXE, root.file("HOOK21.EXE"));
    std::vector<dosbox::DosCase> cases;
    for (size_t i = 0; i < table.size(); i++) {
        std::string log = "C:\\" + dosbox::case_name(i) + ".LOG";
        cases.push_back({"HOOK21.EXE", {std::string("/T") + table[i].start, log, "C:\\SFX.EXE", "-l"}, "", {}, {}});
    }
    std::vector<dosbox::DosResult> results = dosbox::run_batch(root.path(), cases);
    e2e::write_file(native.file("SFX.EXE"), sfx);
    e2e::RunResult expected = e2e::run_zedevu("SFX.EXE", {"-l"}, native.path());
    ASSERT_NE(expected.output.find("*** Archiv opatreny bezpecnostni obalkou je poskozen!"), std::string::npos);
    for (size_t i = 0; i < table.size(); i++) {
        zuv::Bytes log_bytes = e2e::read_file(root.file(dosbox::case_name(i) + ".LOG"));
        EXPECT_EQ(std::string(log_bytes.begin(), log_bytes.end()), "2C CALLS 101\r\n") << table[i].what;
        EXPECT_EQ(dosbox::replace_all(dosbox::unix_lines(results[i].output), "C:\\SFX.EXE", "SFX.EXE"),
                  expected.output)
            << table[i].what;
        EXPECT_EQ(results[i].exit_code, 1) << table[i].what;
    }
}

}  // namespace
