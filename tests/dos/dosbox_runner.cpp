// Runs DOS programs under DOSBox, batched; see dosbox_runner.h.
#include "dosbox_runner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "harness.h"

namespace dosbox {

namespace fs = std::filesystem;

// Exit codes above this are reported as this; the extractor uses 0 and 1.
constexpr int LADDER_TOP = 4;

// Two digits are a minimum: index 7 gives C07 and index 100 gives C100.
std::string case_name(size_t index) {
    char name[24];
    std::snprintf(name, sizeof name, "C%02zu", index);
    return name;
}

static std::string dos_line(const std::string &text) { return text + "\r\n"; }

// Writes one batch file for all cases. Each case sets its variables, enters its own directory,
// runs its program with both streams redirected, records its exit code and clears the variables
// again, so that the next case does not inherit them.
static std::string batch_for(const std::vector<DosCase> &cases) {
    std::string batch = dos_line("@ECHO OFF");
    for (size_t i = 0; i < cases.size(); i++) {
        const DosCase &c = cases[i];
        std::string name = case_name(i);
        for (const std::string &setting : c.environment) batch += dos_line("SET " + setting);
        batch += dos_line("CD \\" + name);
        // The program is named by its full path because it lies in the root while the current
        // directory is the case's own, where files it creates by relative name end up.
        std::string command = "C:\\" + c.program;
        for (const std::string &argument : c.arguments) command += " " + argument;
        batch += dos_line(command + " < C:\\" + name + ".IN > C:\\" + name + ".OUT");
        // A redirection on an IF line creates its file even when false, so
        // the file always exists; its lines say how high the code reached.
        for (int level = 1; level <= LADDER_TOP; level++)
            batch += dos_line("IF ERRORLEVEL " + std::to_string(level) + " ECHO " + std::to_string(level) +
                              ">>C:\\" + name + ".RC");
        batch += dos_line("CD \\");
        // SET with nothing behind the equals sign removes the variable: "A=1" becomes "SET A=". A
        // setting therefore needs its equals sign.
        for (const std::string &setting : c.environment)
            batch += dos_line("SET " + setting.substr(0, setting.find('=') + 1));
    }
    // Comes last, so the file's existence tells run_batch that every case was passed.
    batch += dos_line("ECHO done>C:\\DONE.TXT");
    return batch;
}

// Sound is off and extended, expanded and upper memory are disabled, so programs get conventional
// memory only. The autoexec section stays empty because the commands come from the command line.
static const char CONFIG[] =
    "[sdl]\noutput=surface\n"
    "[cpu]\ncycles=max\n"
    "[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\ntandy=off\n"
    "[dos]\nxms=false\nems=false\numb=false\n"
    "[autoexec]\n";

static std::string read_text(const std::string &path) {
    zuv::Bytes bytes = e2e::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Prepares all cases, runs them in one start and collects their results. It throws if DOSBox fails
// or the batch stops early, so one hanging program costs the results of the whole batch. An
// existing case directory in root is deleted with its contents.
std::vector<DosResult> run_batch(const std::string &root, const std::vector<DosCase> &cases,
                                 unsigned timeout_seconds) {
    for (size_t i = 0; i < cases.size(); i++) {
        std::string name = case_name(i);
        fs::remove_all(root + "/" + name);
        fs::create_directory(root + "/" + name);
        // Only the last path component is kept, so two files of one case must not share a name:
        // the second copy would throw.
        for (const std::string &file : cases[i].files)
            fs::copy_file(file, root + "/" + name + "/" + fs::path(file).filename().string());
        // A missing input file would leave the console as input: a hang.
        e2e::write_file(root + "/" + name + ".IN", cases[i].input);
        fs::remove(root + "/" + name + ".OUT");
        // The ladder appends to this file, so old lines would mix with new ones: a leftover 2
        // would turn an exit code of 0 into 2.
        fs::remove(root + "/" + name + ".RC");
    }
    // A marker from an earlier run in the same root would hide a batch that broke off.
    fs::remove(root + "/DONE.TXT");
    e2e::write_file(root + "/T.BAT", batch_for(cases));
    e2e::write_file(root + "/DOSBOX.CNF", std::string(CONFIG));
    // CALL returns from the batch file, so that the exit behind it still runs. If the time limit
    // passes, timeout ends DOSBox, and kills it 5 seconds later if it is still there.
    std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 " +
                          std::to_string(timeout_seconds) + " " DOSBOX_BINARY " -conf '" + root +
                          "/DOSBOX.CNF' -c 'mount c \"" + root + "\"' -c c: -c 'CALL T.BAT' -c exit >'" + root +
                          "/DOSBOX.LOG' 2>&1";
    int status = std::system(command.c_str());
    // This is the status of the shell command, not of a DOS program. On Linux it is a wait status,
    // so the 124 of an expired timeout appears as 31744.
    if (status != 0)
        throw std::runtime_error("dosbox failed (" + std::to_string(status) + "): " + command + "\n" +
                                 read_text(root + "/DOSBOX.LOG"));
    if (!e2e::file_exists(root + "/DONE.TXT")) throw std::runtime_error("the batch did not finish: " + command);
    std::vector<DosResult> results(cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        std::string name = case_name(i);
        results[i].directory = root + "/" + name;
        if (e2e::file_exists(root + "/" + name + ".OUT")) results[i].output = read_text(root + "/" + name + ".OUT");
        // Without the file exit_code stays -1, which keeps "no result" apart from an exit code of
        // 0, where the file exists but is empty.
        if (!e2e::file_exists(root + "/" + name + ".RC")) continue;
        std::string ladder = read_text(root + "/" + name + ".RC");
        int code = 0;
        for (int level = 1; level <= LADDER_TOP; level++)
            if (ladder.find(std::to_string(level)) != std::string::npos) code = level;
        results[i].exit_code = code;
    }
    return results;
}

// A CR without an LF behind it stays, such as one that redraws a progress line.
std::string unix_lines(const std::string &text) { return replace_all(text, "\r\n", "\n"); }

// The search goes on behind the inserted text, so a replacement that contains from is not replaced
// again: "a" to "aa" turns "aa" into "aaaa". An empty from would match without end and must not be
// passed.
std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Directories are listed too, with a trailing slash and no bytes, so that an empty one still
// counts in a comparison.
std::vector<std::pair<std::string, zuv::Bytes>> tree_of(const std::string &directory) {
    std::vector<std::pair<std::string, zuv::Bytes>> files;
    for (const auto &entry : fs::recursive_directory_iterator(directory)) {
        std::string relative = fs::relative(entry.path(), directory).string();
        if (entry.is_directory())
            files.emplace_back(relative + "/", zuv::Bytes());
        else
            files.emplace_back(relative, e2e::read_file(entry.path().string()));
    }
    // Directory iteration has no fixed order; sorting makes two lists comparable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace dosbox
