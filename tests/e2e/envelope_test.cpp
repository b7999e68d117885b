// The security envelope end to end: sealed self-extracting files made by
// the packer library, run through the real extractor, whole outputs
// compared.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "envelope_fixture.h"
#include "harness.h"

namespace {

const char CHECKING[] = "*** Overuji platnost bezpecnostni obalky ... ";
const char INTACT[] = "Bezpecnostni obalka je neporusena!\n";
const char DAMAGED[] = "\n\n*** Archiv opatreny bezpecnostni obalkou je poskozen!\n";

// Banner, path, creation date and comment of the fixture's main header.
std::string intro() { return e2e::intro("SETUP.EXE", "2024-05-17 10:30:00", "Instalace ukazky\n"); }

std::string signature_line(const std::string &signature) {
    return "\n*** Neporusena bezpecnostni obalka obsahuje tento podpis:\n*** " + signature + "\n";
}

std::vector<std::string> with_arguments(std::vector<std::string> arguments, const std::string &extra) {
    arguments.push_back(extra);
    return arguments;
}

// A secured file whose main header points past its end, with no record.
zuv::Bytes envelope_past_the_end() {
    zuv::Bytes archive = zuv::build_archive(envelope_fixture::secured_main_header(1000000),
                                            envelope_fixture::sample_members());
    return zuv::make_sfx(zuv::minimal_stub(), archive, 6);
}

// In every command the check runs once, in front of the member loop, and
// the member loop then gives exactly what it gives without the check (-s):
// the same lines and the same files. A 76-character signature, with no
// NUL left in its field, is shown whole.
TEST(Envelope, ASealedFileVerifiesInEveryCommand) {
    const std::string signature = "Podepsano: Firma ZEDEVU s.r.o., Praha, pro instalaci verze 2.50a, kontrola A";
    ASSERT_EQ(signature.size(), 76u);
    envelope_fixture::SealedFile sealed = envelope_fixture::sealed_file(envelope_fixture::sample_members(), signature);
    const std::vector<std::vector<std::string>> commands = {{"-e", "-y"}, {"-x", "-y"}, {"-t"}, {"-l"}, {"-v"}};
    for (const std::vector<std::string> &command : commands) {
        e2e::TempDir checked, unchecked;
        e2e::write_file(checked.file("SETUP.EXE"), sealed.bytes);
        e2e::write_file(unchecked.file("SETUP.EXE"), sealed.bytes);
        e2e::RunResult with = e2e::run_zedevu("SETUP.EXE", command, checked.path());
        e2e::RunResult without = e2e::run_zedevu("SETUP.EXE", with_arguments(command, "-s"), unchecked.path());
        const std::string &name = command[0];
        ASSERT_EQ(without.output.substr(0, intro().size()), intro()) << name;
        EXPECT_EQ(without.output.find("obalk"), std::string::npos) << name;
        EXPECT_EQ(with.output,
                  intro() + CHECKING + INTACT + without.output.substr(intro().size()) + signature_line(signature))
            << name;
        EXPECT_EQ(with.exit_code, 0) << name;
        EXPECT_EQ(without.exit_code, 0) << name;
        EXPECT_EQ(e2e::list_directory(checked.path()), e2e::list_directory(unchecked.path())) << name;
    }
}

// With no members the whole output is fixed: the check, the count and the
// signature line.
TEST(Envelope, AnEmptySealedArchiveGivesItsWholeOutput) {
    envelope_fixture::SealedFile sealed = envelope_fixture::sealed_file({}, "Prazdny archiv");
    for (const std::vector<std::string> &command : std::vector<std::vector<std::string>>{{"-t"}, {"-e", "-y"}}) {
        e2e::TempDir dir;
        e2e::write_file(dir.file("SETUP.EXE"), sealed.bytes);
        e2e::RunResult result = e2e::run_zedevu("SETUP.EXE", command, dir.path());
        EXPECT_EQ(result.output,
                  intro() + CHECKING + INTACT + "    0 soubor(u)\n" + signature_line("Prazdny archiv"))
            << command[0];
        EXPECT_EQ(result.exit_code, 0) << command[0];
    }
}

// -s leaves the envelope unread in every command: a secured file whose
// envelope is missing altogether runs as if it were not secured.
TEST(Envelope, SwitchSSkipsTheEnvelopeEntirely) {
    e2e::TempDir dir;
    e2e::write_file(dir.file("SETUP.EXE"), envelope_past_the_end());
    for (const std::vector<std::string> &command :
         std::vector<std::vector<std::string>>{{"-s", "-t"}, {"-l", "-s"}, {"-v", "-s"}, {"-e", "-y", "-s"}}) {
        e2e::RunResult result = e2e::run_zedevu("SETUP.EXE", command, dir.path());
        EXPECT_EQ(result.output.substr(0, intro().size()), intro()) << command[0];
        EXPECT_EQ(result.output.find("obalk"), std::string::npos) << command[0];
        EXPECT_EQ(result.exit_code, 0) << command[0];
    }
}

// Each kind of failure once, each in another command: a changed byte in
// front of the envelope, a record carrying the ordinary CRC instead of its
// complement, and a position past the end of the file. The run stops after
// the pause with the fatal message, before any member is touched. The three
// runs share their five-second pauses by running side by side.
TEST(Envelope, EachKindOfDamageStopsTheRun) {
    envelope_fixture::SealedFile changed_gap =
        envelope_fixture::sealed_file(envelope_fixture::sample_members(), "Podpis");
    changed_gap.bytes[changed_gap.archive_start - 1] ^= 0x20;
    envelope_fixture::SealedFile ordinary_crc =
        envelope_fixture::sealed_file(envelope_fixture::sample_members(), "Podpis");
    envelope_fixture::store_ordinary_record_crc(ordinary_crc);
    struct Case {
        const char *what;
        zuv::Bytes file;
        std::vector<std::string> command;
        e2e::RunResult result;
    } cases[] = {
        {"a changed byte in the gap", changed_gap.bytes, {"-e", "-y"}, {}},
        {"the ordinary CRC in the record", ordinary_crc.bytes, {"-l"}, {}},
        {"a position past the end", envelope_past_the_end(), {"-t"}, {}},
    };
    std::vector<e2e::TempDir> dirs(3);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < 3; i++) {
        e2e::write_file(dirs[i].file("SETUP.EXE"), cases[i].file);
        runs.emplace_back([&, i] { cases[i].result = e2e::run_zedevu("SETUP.EXE", cases[i].command, dirs[i].path()); });
    }
    for (std::thread &run : runs) run.join();
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(cases[i].result.output, intro() + CHECKING + DAMAGED) << cases[i].what;
        EXPECT_EQ(cases[i].result.exit_code, 1) << cases[i].what;
        EXPECT_EQ(e2e::list_directory(dirs[i].path()), std::vector<std::string>{"SETUP.EXE"}) << cases[i].what;
    }
}

// The signature is the archive's text: a file sealed by the packer with ESC
// sequences (colour, window title), a bell, a carriage return and a line
// feed in its signature shows each as '?', so that the line cannot steer
// the terminal nor fake a further line of the run; -a shows it raw, as it
// shows names and comments.
TEST(Envelope, TheSignatureLineHidesControlCharactersUnlessAsked) {
    const std::string signature = "Firma\x1b[31mA\x1b]0;T\x07\rB\nC\tD";
    const std::string shown = "Firma?[31mA?]0;T??B?C?D";
    e2e::TempDir dir;
    e2e::write_file(dir.file("A.TXT"), std::string("abc\n"));
    e2e::RunResult packed =
        e2e::run_zuv({"--date", "1996-07-05 17:22:24", "--seal", signature, "SETUP.EXE", "A.TXT"}, dir.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.errors;
    const std::string opening = e2e::intro("SETUP.EXE", "1996-07-05 17:22:24");
    const struct {
        const char *what;
        std::vector<std::string> arguments;
        std::string signature;
    } cases[] = {{"filtered", {"-t", "-i"}, shown}, {"raw with -a", {"-t", "-i", "-a"}, signature}};
    for (const auto &c : cases) {
        e2e::RunResult without = e2e::run_zedevu("SETUP.EXE", with_arguments(c.arguments, "-s"), dir.path());
        e2e::RunResult with = e2e::run_zedevu("SETUP.EXE", c.arguments, dir.path());
        ASSERT_EQ(without.output.substr(0, opening.size()), opening);
        EXPECT_EQ(with.output,
                  opening + CHECKING + INTACT + without.output.substr(opening.size()) + signature_line(c.signature))
            << c.what;
        EXPECT_EQ(with.exit_code, 0) << c.what;
    }
}

// The seal text is given in UTF-8 and stored in the code page, as comments
// are, so that the extractor shows it as it was typed; its limit counts
// characters, not the bytes of their UTF-8 form.
TEST(Envelope, TheSealTextIsStoredInTheCodePage) {
    // Žluťoučký kůň again and again, cut to the 76 characters allowed.
    const std::string czech = "\xc5\xbdlu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88 ";
    std::string kept;
    for (size_t characters = 0, i = 0; characters < 76; characters++) {
        size_t length = (unsigned char)czech[i] < 0x80 ? 1 : 2;
        kept += czech.substr(i, length);
        i = (i + length) % czech.size();
    }
    ASSERT_GT(kept.size(), 76u);
    e2e::TempDir dir;
    e2e::write_file(dir.file("A.TXT"), std::string("abc\n"));
    e2e::RunResult packed = e2e::run_zuv({"--seal", kept, "SETUP.EXE", "A.TXT"}, dir.path());
    ASSERT_EQ(packed.exit_code, 0) << packed.errors;
    e2e::RunResult shown = e2e::run_zedevu("SETUP.EXE", {"-t"}, dir.path());
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_NE(shown.output.find(signature_line(kept)), std::string::npos) << shown.output;
    e2e::RunOptions raw;
    raw.env = {"ZEDEVU_CODEPAGE=raw"};
    shown = e2e::run_zedevu("SETUP.EXE", {"-t"}, dir.path(), raw);
    EXPECT_NE(shown.output.find("\n*** \xa6lu\x9cou\x9fk\xec k\x85\xe5"), std::string::npos);  // 852 bytes
}

}  // namespace
