// zuv --list, --test and --extract over the extractor's reading interface:
// each FILE opened, its envelope checked where it is sealed, its members
// chosen by the names and patterns and listed, tested or extracted, every
// problem said on standard error with the file and the reason.
#include "read/read_archives.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "code_page.h"
#include "format/zuv_format.h"
#include "job_pool.h"
#include "output_target.h"
#include "read/listing.h"
#include "read/name_map.h"
#include "read/safe_files.h"
#include "read/terminal.h"
#include "reader/reader.h"

namespace zuv {

namespace {

// What a run shares between its archives.
struct Run {
    explicit Run(const Options &given) : options(given), read(given.read) {}
    const Options &options;
    const ReadOptions &read;
    NameMap name_map;
    TargetDirectory target;
    bool headings = false;   // more than one FILE: each one's part is headed by its path
    bool can_ask = false;    // questions may be asked (a terminal, not read as an archive)
    std::mutex password_lock;
    std::string password;    // given, or typed once
    bool password_asked = false;
    char answer_for_all = 0; // 'A' or 'N' once given
    bool output_failed = false;  // standard output could not be written (--to-stdout)
};

// Where an archive's output goes: straight to the streams, or kept to be
// printed in the order the files were given.
struct Report {
    bool direct = true;
    std::string out, err;
};

void say(Report &report, const std::string &text) {
    if (!report.direct) {
        report.out += text;
        return;
    }
    fputs(text.c_str(), stdout);
}

// One line on standard error, after "zuv: ".
void complain(Report &report, const std::string &text) {
    std::string line = "zuv: " + text + "\n";
    if (!report.direct) {
        report.err += line;
        return;
    }
    fflush(stdout);
    fputs(line.c_str(), stderr);
}

// The engine's reason as a message says it. A seek past the file's end
// and a read there are one thing to the user, however the file is held.
std::string reason_text(ReaderReason reason) {
    return reader_reason_text(reason == READER_SEEK_ERROR ? READER_READ_ERROR : reason);
}

ReadStatus worse(ReadStatus a, ReadStatus b) {
    auto rank = [](ReadStatus s) { return s == READ_UNREADABLE ? 2 : s == READ_MEMBER_FAILED ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}

// The bytes of a small file, or of one that is no regular file (standard
// input, a pipe), kept in memory for the reader: a small archive then takes
// an open, a read and a close, where the reader's own stream would seek
// about it a few times more. A larger file is read by the reader itself,
// and only looked at here, so that its reason can be told. The bytes are
// the thread's file buffer's, valid while the archive is read.
enum { SMALL_FILE_SIZE = 1 << 20, FIRST_READ_SIZE = 1 << 16 };
struct Source {
    bool in_memory = false;
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    bool starts_with_mz = false;
    bool empty = false;
};

// The files a thread reads whole, one at a time: kept from one archive to
// the next, so that a run of small archives allocates nothing for them
// (one grown large for a pipe is given back at the next file).
std::vector<uint8_t> &thread_file_buffer() {
    thread_local std::vector<uint8_t> buffer;
    return buffer;
}

// Reads to the end straight into buffer, made room for expected bytes (a
// regular file's size) and the read that finds the end.
bool read_all(int descriptor, size_t expected, std::vector<uint8_t> &buffer, size_t &size) {
    size = 0;
    if (buffer.size() < expected + 1) buffer.resize(std::max<size_t>(expected + 1, 4096));
    for (;;) {
        if (size == buffer.size()) buffer.resize(2 * buffer.size());
        ssize_t got = read(descriptor, buffer.data() + size, buffer.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        size += (size_t)got;
    }
}

bool load_source(const std::string &path, Source &source, std::string &error) {
    int descriptor = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = strerror(errno);
        return false;
    }
    struct stat info;
    bool ok = fstat(descriptor, &info) == 0;
    if (ok && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        ok = false;
    }
    if (ok && S_ISREG(info.st_mode) && info.st_size > SMALL_FILE_SIZE) {
        uint8_t start[2] = {0, 0};
        ssize_t got = pread(descriptor, start, 2, 0);
        source.empty = got == 0;
        source.starts_with_mz = got == 2 && start[0] == 'M' && start[1] == 'Z';
    } else if (ok) {
        std::vector<uint8_t> &buffer = thread_file_buffer();
        if (buffer.size() > SMALL_FILE_SIZE + 1) std::vector<uint8_t>().swap(buffer);
        size_t expected = S_ISREG(info.st_mode) ? (size_t)info.st_size : (size_t)FIRST_READ_SIZE;
        source.in_memory = true;
        ok = read_all(descriptor, expected, buffer, source.size);
        source.bytes = buffer.data();
        source.empty = source.size == 0;
        source.starts_with_mz = source.size >= 2 && source.bytes[0] == 'M' && source.bytes[1] == 'Z';
    }
    if (!ok) error = strerror(errno);
    if (descriptor != STDIN_FILENO) close(descriptor);
    return ok;
}

// One archive as it is read.
struct ArchiveWork {
    Run *run = nullptr;
    size_t index = 0;
    std::string path;
    Source source;
    Reader reader = {};
    std::string reader_password;  // the one the reader was opened with
    uint64_t members_read = 0;    // member headers read so far
    Report report;
    ReadStatus status = READ_GOOD;
    std::vector<bool> used;       // one per include: selected a member
    ShownArchive shown;
    std::string listed;           // the rows or the member objects of --list
    uint64_t listed_count = 0, listed_size = 0, listed_packed = 0;
};

ReaderResult open_reader(ArchiveWork &work) {
    {
        std::lock_guard<std::mutex> hold(work.run->password_lock);
        work.reader_password = work.run->password;
    }
    ReaderOptions options = {};
    options.password = work.reader_password.empty() ? nullptr : work.reader_password.c_str();
    reader_close(&work.reader);
    work.members_read = 0;
    if (work.source.in_memory)
        return reader_open_memory(&work.reader, work.source.bytes, work.source.size, &options);
    return reader_open_path(&work.reader, work.path.c_str(), &options);
}

std::string not_an_archive(const Source &source) {
    if (source.empty) return "not a ZUV archive (the file is empty)";
    if (source.starts_with_mz) return "not a ZUV archive (no archive behind the DOS stub)";
    return "not a ZUV archive (no archive header in it)";
}

// The archive opened once more, with the run's password, and its first
// count members passed over: after a member whose damaged data ended the
// reader, or once a password has been typed.
bool reopen_after(ArchiveWork &work, uint64_t count) {
    ReaderResult result = open_reader(work);
    ReaderMember passed;
    while (result.status == READER_OK && work.members_read < count) {
        result = reader_next_member(&work.reader, &passed);
        work.members_read++;
    }
    if (result.status == READER_OK) return true;
    complain(work.report, work.path + ": cannot be read again: " + reason_text(result.reason));
    work.status = worse(work.status, READ_UNREADABLE);
    return false;
}

// The member's texts in UTF-8, its path with the name map's names.
ShownMember shown_member(const ReaderMember &member, CodePage &page, const NameMap &map) {
    ShownMember shown;
    std::string stored = member.name;
    std::string slashed = stored;
    for (char &c : slashed)
        if (c == '\\') c = '/';
    std::string path = original_path(map, from_code_page(page, slashed));
    while (!path.empty() && path.back() == '/') path.pop_back();
    shown.path = path;
    shown.stored_name = from_code_page(page, (member.flags & FLAG_FORWARD_SLASHES) ? slashed : stored);
    shown.comment = from_code_page(page, member.comment);
    shown.size = member.original_size;
    shown.packed = member.compressed_size;
    shown.crc = member.crc;
    shown.stamp = member.dos_stamp;
    shown.method = member.method;
    shown.attributes = member.access_mode;
    shown.host = member.host_os;
    shown.garbled = member.garbled;
    shown.text = member.file_type == TYPE_TEXT;
    shown.directory = member.file_type == TYPE_DIRECTORY;
    const char letters[] = "BT?D";
    shown.type_letter = member.file_type <= TYPE_DIRECTORY ? letters[member.file_type] : '?';
    return shown;
}

// The code page of this thread, opened once.
CodePage &thread_code_page(const std::string &name) {
    struct Opened {
        CodePage page;
        bool open = false;
        ~Opened() { close_code_page(page); }
    };
    thread_local Opened opened;
    if (!opened.open) opened.open = open_code_page(opened.page, name);
    return opened.page;
}

// --- members' bytes -------------------------------------------------------

// Where decoded bytes go: a file or standard output, text with CR LF where
// asked.
struct Output {
    bool (*put)(void *context, const uint8_t *bytes, size_t length);
    void *context;
    bool crlf;
};

bool put_in_file(void *context, const uint8_t *bytes, size_t length) {
    return write_new_file(*(NewFile *)context, bytes, length);
}

// context: where the reason of a failed write is kept.
bool put_on_stdout(void *context, const uint8_t *bytes, size_t length) {
    if (fwrite(bytes, 1, length, stdout) == length) return true;
    *(int *)context = errno;
    return false;
}

bool sink_write(void *context, const uint8_t *bytes, size_t length) {
    Output &output = *(Output *)context;
    if (!output.crlf) return output.put(output.context, bytes, length);
    uint8_t lines[8192];
    size_t used = 0;
    for (size_t i = 0; i < length; i++) {
        if (used + 2 > sizeof lines) {
            if (!output.put(output.context, lines, used)) return false;
            used = 0;
        }
        if (bytes[i] == '\n') lines[used++] = '\r';
        lines[used++] = bytes[i];
    }
    return output.put(output.context, lines, used);
}

// --- one member -------------------------------------------------------------

std::string member_label(const ArchiveWork &work, const ShownMember &member) {
    return work.path + ": " + printable(member.path + (member.directory ? "/" : ""));
}

// The engine's verdict on a member tested or extracted, said; false when
// the archive cannot be read any further.
bool report_result(ArchiveWork &work, const ShownMember &member, ReaderResult result, const std::string &write_error) {
    std::string label = member_label(work, member);
    if (result.status == READER_OK) return true;
    if (result.status == READER_FAILED) {
        work.status = worse(work.status, READ_MEMBER_FAILED);
        if (result.reason == READER_CRC_MISMATCH)
            complain(work.report, label + ": CRC mismatch: the data are damaged, or the password is wrong");
        else if (result.reason == READER_PASSWORD_NEEDED)
            complain(work.report, label + ": garbled; it needs --password or --password-file");
        else if (result.reason == READER_SINK_REFUSED)
            complain(work.report, label + ": " + write_error);
        else
            complain(work.report, label + ": " + reason_text(result.reason));
        return true;
    }
    if (result.reason == READER_DAMAGED_DATA) {
        // The engine cannot go on in this member's data, but the headers
        // behind it can still be reached.
        work.status = worse(work.status, READ_MEMBER_FAILED);
        complain(work.report, label + ": " + reason_text(result.reason) +
                                  (member.garbled ? " (with a password, most likely the wrong one)" : ""));
        return reopen_after(work, work.members_read);
    }
    work.status = worse(work.status, READ_UNREADABLE);
    complain(work.report, label + ": " + reason_text(result.reason) + "; the rest of the archive cannot be read");
    work.shown.error = reason_text(result.reason);
    return false;
}

// A password given or typed, in the archive's code page, as the stub makes
// its key. One the page cannot spell matches nothing typed on DOS: that is
// said, and it is tried as given, the way zedevu takes it natively.
std::string reading_password(const Options &options, const std::string &given) {
    PagePassword password = password_in_page(options.code_page, given);
    if (!password.problem.empty())
        fprintf(stderr, "zuv: the password cannot be typed on DOS: %s; it is tried as its UTF-8 bytes\n",
                password.problem.c_str());
    return password.bytes;
}

// A password for a garbled member: the one given, or one typed at the
// terminal, once for the run.
void ask_password_once(ArchiveWork &work) {
    Run &run = *work.run;
    std::lock_guard<std::mutex> hold(run.password_lock);
    if (!run.password.empty() || run.password_asked || !run.can_ask) return;
    run.password_asked = true;
    std::string typed;
    if (read_hidden_line("Password for " + printable(work.path) + ": ", typed))
        run.password = typed.empty() ? typed : reading_password(run.options, typed);
}

// What to do where the target is a regular file already.
enum Decision { WRITE_NEW, REPLACE, SKIP };

Decision decide_existing(ArchiveWork &work, const ShownMember &member, const Entry &entry, const std::string &target) {
    if (entry.kind == NO_ENTRY) return WRITE_NEW;
    Run &run = *work.run;
    switch (run.read.existing) {
    case OVERWRITE: return REPLACE;
    case SKIP_EXISTING: return SKIP;
    case KEEP_NEWER: return member.stamp > entry.stamp ? REPLACE : SKIP;
    case ASK_OR_SKIP: break;
    }
    if (run.answer_for_all) return run.answer_for_all == 'A' ? REPLACE : SKIP;
    if (!run.can_ask) {
        if (!run.read.quiet)
            complain(work.report, member_label(work, member) +
                                      ": a file of its name is there already; it is kept (--overwrite replaces it)");
        return SKIP;
    }
    char answer = ask_yes_no_all("zuv: replace " + printable(target) + "?");
    if (answer == 'A' || answer == 'N') run.answer_for_all = answer;
    return answer == 'y' || answer == 'A' ? REPLACE : SKIP;
}

// Extracts the member into the target directory; false when the archive
// cannot be read any further.
bool extract_to_directory(ArchiveWork &work, const ShownMember &member) {
    Run &run = *work.run;
    std::string label = member_label(work, member);
    TargetPath path = target_path_of(member.path);
    if (path.refused) {
        work.status = worse(work.status, READ_MEMBER_FAILED);
        complain(work.report, label + ": has a NUL in its name, which no file name can hold");
        return true;
    }
    if (path.components.empty()) {
        work.status = worse(work.status, READ_MEMBER_FAILED);
        complain(work.report, label + ": has no name left to extract to");
        return true;
    }
    std::string target = joined_path(path.components);
    if (path.shortened && !run.read.quiet)
        complain(work.report, label + ": extracted as " + printable(target) + ", inside the target directory");
    std::string error;
    int directory = open_parent_directory(run.target, path.components, error);
    if (directory < 0) {
        work.status = worse(work.status, READ_MEMBER_FAILED);
        complain(work.report, label + ": " + printable(error));
        return true;
    }
    const std::string &name = path.components.back();
    bool from_dos = member.host == HOST_MSDOS;
    bool going_on = true;
    if (member.directory) {
        ReaderResult result = reader_test_member(&work.reader);
        going_on = report_result(work, member, result, "");
        if (result.status == READER_OK && !make_directory_member(directory, name, from_dos, member.attributes, error)) {
            work.status = worse(work.status, READ_MEMBER_FAILED);
            complain(work.report, label + ": " + printable(error));
        } else if (result.status == READER_OK && !run.read.quiet) {
            say(work.report, printable(target) + "/\n");
        }
        close(directory);
        return going_on;
    }
    Entry entry = look_at(run.target, directory, name);
    std::string refusal;
    if (entry.kind == SYMBOLIC_LINK) refusal = "a symbolic link has its name; it is neither followed nor replaced";
    if (entry.kind == SPECIAL_FILE) refusal = "something that is no regular file has its name; it is left as it is";
    if (entry.kind == DIRECTORY_ENTRY) refusal = "a directory has its name";
    if (entry.kept) refusal = "it would replace an archive being read";
    Decision decision = refusal.empty() ? decide_existing(work, member, entry, target) : SKIP;
    if (!refusal.empty()) {
        work.status = worse(work.status, READ_MEMBER_FAILED);
        complain(work.report, label + ": " + refusal);
    }
    NewFile file;
    if (decision != SKIP && !begin_new_file(file, directory, name, error)) {
        work.status = worse(work.status, READ_MEMBER_FAILED);
        complain(work.report, label + ": " + printable(error));
        decision = SKIP;
    }
    if (decision != SKIP) {
        Output output = {put_in_file, &file, run.read.crlf && member.text};
        ReaderResult result = reader_extract_member(&work.reader, ReaderSink{sink_write, &output});
        std::string write_error = "cannot write " + printable(target) + ": " + strerror(file.write_error ? file.write_error : EIO);
        going_on = report_result(work, member, result, write_error);
        if (result.status != READER_OK) {
            abandon_new_file(file);
        } else if (!finish_new_file(file, decision == REPLACE, member.stamp, from_dos, member.attributes, error)) {
            work.status = worse(work.status, READ_MEMBER_FAILED);
            complain(work.report, label + ": " + printable(error));
        } else if (!run.read.quiet) {
            say(work.report, printable(target) + "\n");
        }
    }
    close(directory);
    return going_on;
}

bool extract_to_stdout(ArchiveWork &work, const ShownMember &member) {
    if (member.directory) return true;
    int write_error = EIO;
    Output output = {put_on_stdout, &write_error, work.run->read.crlf && member.text};
    ReaderResult result = reader_extract_member(&work.reader, ReaderSink{sink_write, &output});
    bool going_on = report_result(work, member, result, std::string("cannot write standard output: ") + strerror(write_error));
    if (result.status == READER_FAILED && result.reason == READER_SINK_REFUSED) {
        work.run->output_failed = true;
        return false;
    }
    return going_on;
}

// Lists, tests or extracts one chosen member; false when the archive
// cannot be read any further.
bool handle_member(ArchiveWork &work, ReaderMember &member, const ShownMember &shown) {
    const ReadOptions &read = work.run->read;
    if (read.mode == LIST) {
        if (read.json) append_json_member(work.listed, work.path, shown);
        else work.listed += table_row(shown);
        work.listed_count++;
        work.listed_size += shown.size;
        work.listed_packed += shown.packed;
        return true;
    }
    if (member.garbled && work.reader_password.empty()) {
        ask_password_once(work);
        bool typed;
        {
            std::lock_guard<std::mutex> hold(work.run->password_lock);
            typed = !work.run->password.empty();
        }
        if (typed) {
            uint64_t before = work.members_read - 1;
            if (!reopen_after(work, before)) return false;
            ReaderResult again = reader_next_member(&work.reader, &member);
            work.members_read++;
            if (again.status != READER_OK) return report_result(work, shown, again, "");
        }
    }
    if (read.mode == TEST) {
        ReaderResult result = reader_test_member(&work.reader);
        if (result.status == READER_OK && !read.quiet)
            say(work.report, printable(shown.path + (shown.directory ? "/" : "")) + ": OK\n");
        return report_result(work, shown, result, "");
    }
    return read.to_stdout ? extract_to_stdout(work, shown) : extract_to_directory(work, shown);
}

// --- one archive ----------------------------------------------------------

void fill_shown_archive(ArchiveWork &work, CodePage &page) {
    const ReaderArchive &archive = work.reader.archive;
    ShownArchive &shown = work.shown;
    shown.opened = true;
    shown.name = from_code_page(page, archive.main_header.name);
    shown.comment = from_code_page(page, archive.main_header.comment);
    shown.created = archive.main_header.dos_stamp;
    shown.sealed = archive.sealed;
    shown.stub_size = archive.self_extracting ? archive.archive_offset : 0;
}

// The envelope of a sealed archive, checked before any member; false when
// it does not hold (or cannot be read).
bool check_seal(ArchiveWork &work, CodePage &page) {
    char signature[READER_SIGNATURE_SIZE] = {0};
    ReaderResult result = reader_check_envelope(&work.reader, signature);
    work.shown.seal_checked = true;
    work.shown.seal_intact = result.status == READER_OK;
    work.shown.signature = from_code_page(page, signature);
    if (result.status == READER_OK) return true;
    work.status = worse(work.status, READ_UNREADABLE);
    work.shown.error = result.reason == READER_ENVELOPE_DAMAGED
                           ? "the security envelope does not hold: the file has been changed since it was sealed"
                           : std::string("the security envelope cannot be checked: ") + reason_text(result.reason);
    complain(work.report, work.path + ": " + work.shown.error);
    return false;
}

void walk_members(ArchiveWork &work, CodePage &page) {
    const Run &run = *work.run;
    for (;;) {
        ReaderMember member;
        ReaderResult result = reader_next_member(&work.reader, &member);
        if (result.status == READER_END) return;
        if (result.status != READER_OK) {
            work.status = worse(work.status, READ_UNREADABLE);
            work.shown.error = std::string("damaged archive: ") + reason_text(result.reason);
            complain(work.report, work.path + ": " + work.shown.error + " after " + std::to_string(work.members_read) +
                                      " member" + (work.members_read == 1 ? "" : "s") +
                                      "; the rest cannot be read");
            return;
        }
        work.members_read++;
        work.shown.members++;
        ShownMember shown = shown_member(member, page, run.name_map);
        if (!filter_takes(run.options.filter, shown.path, &work.used)) continue;
        if (!handle_member(work, member, shown)) return;
    }
}

// The parts of --list and the closing line of a sealed archive.
void finish_archive(ArchiveWork &work) {
    const ReadOptions &read = work.run->read;
    if (read.mode == LIST && read.json) {
        say(work.report, json_archive(work.shown));
        say(work.report, work.listed);
        return;
    }
    if (read.mode == LIST && work.shown.opened)
        say(work.report, table_heading() + work.listed +
                             table_totals(work.listed_count, work.listed_size, work.listed_packed));
    // With --to-stdout standard output holds the members' bytes alone.
    if (work.shown.seal_checked && work.shown.seal_intact && !read.quiet && !read.to_stdout)
        say(work.report, "envelope intact, signed \"" + printable(work.shown.signature) + "\"\n");
}

void read_archive(ArchiveWork &work) {
    const ReadOptions &read = work.run->read;
    CodePage &page = thread_code_page(work.run->options.code_page);
    if (work.run->headings && !read.json && !read.to_stdout)
        say(work.report, (work.index ? "\n" : "") + printable(work.path) + ":\n");
    std::string error;
    ReaderResult result = {READER_FATAL, READER_CANNOT_OPEN};
    if (load_source(work.path, work.source, error)) {
        result = open_reader(work);
        if (result.status != READER_OK)
            error = result.reason == READER_OUT_OF_MEMORY || result.reason == READER_CANNOT_OPEN
                        ? reason_text(result.reason)
                        : not_an_archive(work.source);
    }
    if (result.status != READER_OK) {
        work.status = READ_UNREADABLE;
        work.shown.error = error;
        complain(work.report, work.path + ": " + error);
    } else {
        fill_shown_archive(work, page);
        bool sealed_well = !work.shown.sealed || check_seal(work, page);
        // A changed file is still listed, but nothing of it is trusted further.
        if (sealed_well || read.mode == LIST) walk_members(work, page);
    }
    finish_archive(work);
    reader_close(&work.reader);
    work.source = Source();  // its bytes are the thread's buffer's
}

// --- the run ----------------------------------------------------------------

// What a terminating signal leaves as it was before the run.
void clean_up_on_signal() {
    remove_pending_temporary();
    restore_terminal();
}

// Standard output is flushed only in front of a complaint, which then
// follows what was said before it.
void print_report(const Report &report) {
    fputs(report.out.c_str(), stdout);
    if (report.err.empty()) return;
    fflush(stdout);
    fputs(report.err.c_str(), stderr);
}

// The archives, read jobs at a time, each one's output printed in the
// order given; the worst status of them.
ReadStatus read_all_archives(Run &run, int jobs, std::vector<bool> &used) {
    const std::vector<std::string> &files = run.read.files;
    ReadStatus status = READ_GOOD;
    auto merge = [&](const ArchiveWork &work) {
        status = worse(status, work.status);
        for (size_t i = 0; i < used.size(); i++) used[i] = used[i] || work.used[i];
    };
    auto prepare = [&](ArchiveWork &work, size_t index, bool direct) {
        work.run = &run;
        work.index = index;
        work.path = files[index];
        work.shown.path = files[index];
        work.report.direct = direct;
        work.used.assign(used.size(), false);
    };
    if (jobs <= 1) {
        for (size_t i = 0; i < files.size() && !run.output_failed; i++) {
            ArchiveWork work;
            prepare(work, i, true);
            read_archive(work);
            merge(work);
        }
        return status;
    }
    // A task reads a batch of files in a row, so that handing it over
    // costs little beside many small archives, and a few tasks wait ahead
    // of the one printed next, so that every thread has work and the
    // reports waiting stay few.
    const size_t batch = std::max<size_t>(1, std::min<size_t>(32, files.size() / ((size_t)jobs * 8)));
    const size_t tasks = (files.size() + batch - 1) / batch, ahead = (size_t)jobs * 4;
    std::vector<ArchiveWork> works(files.size());
    TaskPool pool(jobs);
    size_t given = 0;
    for (size_t printed = 0; printed < tasks; printed++) {
        for (; given < tasks && given < printed + ahead; given++) {
            size_t first = given * batch, end = std::min(files.size(), first + batch);
            for (size_t i = first; i < end; i++) prepare(works[i], i, false);
            ArchiveWork *range = &works[first];
            pool.submit([range, first, end] {
                for (size_t i = 0; i < end - first; i++) read_archive(range[i]);
            });
        }
        pool.wait(printed);
        for (size_t i = printed * batch; i < std::min(files.size(), (printed + 1) * batch); i++) {
            print_report(works[i].report);
            merge(works[i]);
            works[i] = ArchiveWork();
        }
    }
    return status;
}

}  // namespace

// Output that no terminal shows as it comes, such as the listing of
// thousands of archives into a pipe, goes out in large writes.
static char stdout_buffer[1 << 16];

int read_archives(const Options &options) {
    if (!isatty(STDOUT_FILENO)) setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    Run run(options);
    const ReadOptions &read = options.read;
    std::string error;
    if (!options.name_map.empty() && !read_name_map(options.name_map, run.name_map, error)) {
        fprintf(stderr, "zuv: %s\n", error.c_str());
        return 2;
    }
    if (!options.password.empty()) run.password = reading_password(options, options.password);
    run.headings = read.files.size() > 1;
    bool stdin_is_an_archive = false;
    for (const std::string &file : read.files) stdin_is_an_archive = stdin_is_an_archive || file == "-";
    run.can_ask = input_is_terminal() && !stdin_is_an_archive;
    also_on_terminating_signals(clean_up_on_signal);
    if (read.mode == EXTRACT && !read.to_stdout) {
        if (!open_target_directory(run.target, read.directory.empty() ? "." : read.directory, error)) {
            fprintf(stderr, "zuv: %s\n", error.c_str());
            return READ_MEMBER_FAILED;
        }
        for (const std::string &file : read.files) {
            struct stat info;
            if (file != "-" && stat(file.c_str(), &info) == 0) run.target.kept_files.push_back({info.st_dev, info.st_ino});
        }
    }
    // Extraction goes one archive at a time: a later archive's file replaces
    // an earlier one's as the order says, and questions come in order.
    int jobs = options.jobs ? options.jobs : processor_count();
    if (read.mode == EXTRACT || read.files.size() == 1) jobs = 1;
    std::vector<bool> used(options.filter.includes.size());
    ReadStatus status = read_all_archives(run, jobs, used);
    close_target_directory(run.target);
    bool unmatched = false;
    for (size_t i = 0; i < used.size(); i++) {
        if (used[i]) continue;
        unmatched = true;
        bool named = i < read.names.size();
        fprintf(stderr, "zuv: %s%s: no member matches\n", named ? "" : "--include ",
                printable(options.filter.includes[i]).c_str());
    }
    if (fflush(stdout) != 0 || ferror(stdout)) {
        if (!run.output_failed) fprintf(stderr, "zuv: cannot write standard output: %s\n", strerror(errno));
        status = worse(status, READ_MEMBER_FAILED);
    }
    if (status == READ_GOOD && unmatched) return READ_NOTHING_MATCHED;
    return status;
}

}  // namespace zuv
