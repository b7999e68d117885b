// The DOS stub under DOSBox against native zedevu: the same archives and
// command lines must print the same text (once DOS line ends are made Unix
// ones and the printed own path is the native one) with the same exit code,
// and leave the same files (text members with CR LF line ends on DOS).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "dosbox_runner.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

zuv::Bytes dos_stub() { return e2e::read_file(ZEDEVU_EXE); }

const uint32_t STAMP = zuv::dos_stamp(2024, 5, 17, 13, 45, 30);

// Names of the text members (base names: -e puts them without their paths).
// The DOS build writes their line feeds as CR LF.
std::set<std::string> &text_member_names() {
    static std::set<std::string> names;
    return names;
}

bool is_text_member(const std::string &relative_path) {
    return text_member_names().count(std::filesystem::path(relative_path).filename().string()) > 0;
}

zuv::Member member(const std::string &name, const std::string &text, uint8_t file_type = zuv::TYPE_BINARY) {
    if (file_type == zuv::TYPE_TEXT) text_member_names().insert(name.substr(name.find_last_of('\\') + 1));
    zuv::Member m;
    m.name = name;
    m.data = e2e::bytes_of(text);
    m.file_type = file_type;
    m.date_time = STAMP;
    return m;
}

zuv::Bytes archive_of(const std::string &comment, const std::vector<zuv::Member> &members) {
    zuv::MainHeader main;
    main.comment = comment;
    main.date_time = STAMP;
    return zuv::make_sfx(dos_stub(), zuv::build_archive(main, members));
}

zuv::Bytes plain_archive() {
    return archive_of("Ukazkovy archiv.\n", {member("README.TXT", "Dobry den.\nRadek dva.\n", zuv::TYPE_TEXT),
                                             member("DATA.BIN", std::string("\x00\x01\x02\xff\r\n", 6)),
                                             member("DOC\\NOTES.TXT", "poznamky\n", zuv::TYPE_TEXT)});
}

// The main header's CRC no longer matches: the search finds no archive.
zuv::Bytes damaged_main_header() {
    zuv::Bytes sfx = plain_archive();
    zuv::Bytes stub = dos_stub();
    sfx[stub.size() + 10] ^= 0x55;
    return sfx;
}

// A member header whose CRC is wrong, behind a sound main header.
zuv::Bytes damaged_member_header() {
    zuv::Layout layout;
    zuv::MainHeader main;
    main.date_time = STAMP;
    zuv::Bytes archive = zuv::build_archive(main, {member("A.TXT", "a\n"), member("B.TXT", "b\n")}, &layout);
    archive[layout.member_headers[1] + 8] ^= 0x01;
    return zuv::make_sfx(dos_stub(), archive);
}

struct DifferentialCase {
    const char *what;
    zuv::Bytes (*archive)();
    std::vector<std::string> arguments;
    std::string input;
};

zuv::Bytes empty_archive() { return archive_of("", {}); }
zuv::Bytes switch_line_archive() { return archive_of("))-l\nKomentar za radkem prepinacu.\n", {member("X.TXT", "x\n")}); }
zuv::Bytes control_comment_archive() { return archive_of("Barvy: \x1b[31mcervena\x1b[0m\x07\n", {}); }
zuv::Bytes stub_only() { return dos_stub(); }

const std::vector<DifferentialCase> &cases() {
    static const std::vector<DifferentialCase> table = {
        {"help", plain_archive, {"-?"}, ""},
        {"help with the other switch character", plain_archive, {"/h"}, ""},
        {"a letter that is no switch", plain_archive, {"-q"}, ""},
        {"listing", plain_archive, {"-l"}, ""},
        {"verbose listing", plain_archive, {"-v"}, ""},
        {"test", plain_archive, {"-t"}, ""},
        {"listing of an empty archive", empty_archive, {"-l"}, ""},
        {"continue question answered no", plain_archive, {"-e"}, "n\r\n"},
        {"continue question answered Konec", plain_archive, {"-x"}, "konec\r\n"},
        {"continue question answered wrongly, then no", plain_archive, {"-e"}, "mozna\r\nNE\r\n"},
        {"continue question at end of input", plain_archive, {"-e"}, ""},
        {"target directory asked for and refused", plain_archive, {"-b", "-w", "OUT\\"}, "n\r\n\r\n"},
        {"extraction with every answer yes", plain_archive, {"-y"}, ""},
        {"extraction under stored paths", plain_archive, {"-x", "-y"}, ""},
        {"the comment's switch line", switch_line_archive, {}, ""},
        {"control characters of the comment shown as ?", control_comment_archive, {"-l"}, ""},
        {"control characters kept with -a", control_comment_archive, {"-l", "-a"}, ""},
        {"a damaged main header", damaged_main_header, {"-l"}, ""},
        {"a damaged member header", damaged_member_header, {"-l"}, ""},
        {"a module without an archive", stub_only, {"-l"}, ""},
        {"file specifications", plain_archive, {"-l", "*.TXT", "DATA.BIN"}, ""},
        {"output to the null device with -*", plain_archive, {"-l", "-*", "-y"}, ""},
    };
    return table;
}

// Every case, native and DOS, the DOS ones in one DOSBox start.
TEST(DosStub, PrintsWhatTheNativeBuildPrintsAndLeavesTheSameFiles) {
    e2e::TempDir dos_root, native_root;
    std::vector<dosbox::DosCase> dos_cases;
    for (size_t i = 0; i < cases().size(); i++) {
        const DifferentialCase &c = cases()[i];
        std::string name = dosbox::case_name(i);
        zuv::Bytes module = c.archive();
        e2e::write_file(dos_root.file(name + ".EXE"), module);
        e2e::write_file(native_root.file(name + ".EXE"), module);
        fs::create_directory(native_root.file(name));
        dos_cases.push_back({name + ".EXE", c.arguments, c.input, {}, {}});
    }
    std::vector<dosbox::DosResult> dos_results = dosbox::run_batch(dos_root.path(), dos_cases);
    for (size_t i = 0; i < cases().size(); i++) {
        const DifferentialCase &c = cases()[i];
        std::string name = dosbox::case_name(i);
        e2e::RunOptions options;
        options.input = c.input;
        e2e::RunResult native = e2e::run_zedevu("../" + name + ".EXE", c.arguments, native_root.file(name), options);
        std::string dos_output =
            dosbox::replace_all(dosbox::unix_lines(dos_results[i].output), "C:\\" + name + ".EXE", "../" + name + ".EXE");
        bool silenced = std::find(c.arguments.begin(), c.arguments.end(), "-*") != c.arguments.end();
        if (!silenced) {
            EXPECT_NE(native.output, "") << c.what;  // the banner at least
        }
        EXPECT_EQ(dos_output, native.output) << c.what;
        EXPECT_EQ(dos_results[i].exit_code, native.exit_code) << c.what;
        auto dos_files = dosbox::tree_of(dos_results[i].directory);
        for (auto &[path, bytes] : dos_files)
            if (is_text_member(path)) bytes = e2e::bytes_of(dosbox::unix_lines(std::string(bytes.begin(), bytes.end())));
        EXPECT_EQ(dos_files, dosbox::tree_of(native_root.file(name))) << c.what;
    }
}

}  // namespace
