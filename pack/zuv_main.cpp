// zuv: the packer's command line. Makes a self-extracting file (a DOS stub
// followed by a ZUV archive) or a bare archive from files and directories.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_file.h"
#include "archive_writer.h"
#include "code_page.h"
#include "default_stub.h"
#include "dos_names.h"
#include "input_tree.h"
#include "job_pool.h"
#include "output_target.h"
#include "project_version.h"
#include "read/read_archives.h"
#include "seal.h"
#include "zuv_options.h"

namespace fs = std::filesystem;
using zuv::Options;

namespace {

using Clock = std::chrono::steady_clock;

// A file's stamp, no later than SOURCE_DATE_EPOCH where it is set.
uint32_t member_stamp(const Options &o, time_t modified) {
    return zuv::dos_stamp_of_time(o.has_epoch && modified > o.epoch ? o.epoch : modified);
}

// The DOS attributes as the extractor's own platform layer keeps them:
// user.DOSATTRIB when present, else the archive bit for a file; read-only
// when no one may write; the directory bit for a directory.
uint16_t attributes_of(const std::string &path, mode_t mode) {
    char text[32];
    ssize_t length = getxattr(path.c_str(), DOS_ATTRIBUTE_NAME, text, sizeof text - 1);
    int stored = -1;
    if (length > 0) {
        text[length] = 0;
        stored = dos_attribute_value(text);
    }
    bool writable = (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return (uint16_t)host_dos_attributes(stored, S_ISDIR(mode), writable);
}

bool has_extension(const std::vector<std::string> &extensions, const std::string &given) {
    std::string name = zuv::upper_ascii(given);
    for (const std::string &ext : extensions)
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

// By the name stored or, where it was renamed, the name given.
bool is_text_member(const Options &o, const std::string &stored, const std::string &given) {
    return o.all_text || has_extension(o.text_extensions, stored) || has_extension(o.text_extensions, given);
}

zuv::Bytes load_stub(const Options &o) {
    if (o.stub_path.empty()) return zuv::default_stub();
    zuv::Bytes stub = zuv::read_file(o.stub_path);
    if (stub.size() < 28 || stub[0] != 'M' || stub[1] != 'Z')
        throw std::runtime_error(o.stub_path + " is not an MZ executable");
    return stub;
}

// Where the extractor will look for the archive: the image end its MZ
// header gives.
size_t image_end(const zuv::Bytes &stub) {
    return (size_t)mz_image_end((uint16_t)(stub[2] | stub[3] << 8), (uint16_t)(stub[4] | stub[5] << 8));
}

// --- names and comments in the code page -------------------------------

// The stored name of every component of the inputs' names, or the faults
// that stop the run.
zuv::StoredNames plan_names(zuv::CodePage &page, const Options &o, const zuv::Inputs &inputs,
                            std::vector<std::string> &faults) {
    std::vector<zuv::NamePath> paths;
    paths.reserve(inputs.entries.size());
    for (const zuv::InputEntry &entry : inputs.entries) paths.push_back({entry.node, S_ISDIR(entry.mode)});
    zuv::StoredNames names;
    faults = zuv::check_stored_names(page, inputs.names, paths, {o.keep_case, o.dos_names},
                                     [&](size_t r) { return zuv::input_path(inputs, r); }, names);
    return names;
}

// Member i's stored name, in code-page bytes with the separator; renamed,
// when given, tells whether a short name took the place of a component.
std::string member_name(const Options &o, const zuv::Inputs &inputs, const zuv::StoredNames &names, size_t i,
                        bool *renamed = nullptr) {
    return zuv::stored_path(inputs.names, names, inputs.entries[i].node, o.forward_slashes ? '/' : '\\', renamed);
}

// A comment in the code page; a character it lacks is a fault.
std::string page_comment(zuv::CodePage &page, const std::string &comment, const std::string &whose,
                         std::vector<std::string> &faults) {
    zuv::PageText text = zuv::to_code_page(page, comment, false);
    if (!text.problem.empty()) faults.push_back(whose + " cannot be stored: " + text.problem);
    return text.text;
}

// What DOS compares a stored name by.
std::string name_key(zuv::CodePage &page, const std::string &stored) {
    return zuv::to_code_page(page, zuv::from_code_page(page, stored), true).key;
}

// --- reporting -----------------------------------------------------------

std::string ratio_text(uint64_t packed, uint64_t original) {
    char text[32];
    snprintf(text, sizeof text, "%.1f%%", original ? 100.0 * (double)packed / (double)original : 100.0);
    return text;
}

// Progress on a terminal: from one second into the pack on, the share of
// the input read so far, on one line of standard error.
struct Progress {
    bool terminal = false;
    bool shown = false;
    int percent_shown = -1;
    Clock::time_point start;
    uint64_t total = 0;
    uint64_t done = 0;

    void advance(uint64_t bytes) {
        done += bytes;
        int percent = total ? (int)(done * 100 / total) : 100;
        if (!terminal || (shown && percent == percent_shown) || Clock::now() - start < std::chrono::seconds(1)) return;
        fprintf(stderr, "\rzuv: %llu of %llu bytes read (%d%%)", (unsigned long long)done, (unsigned long long)total,
                percent);
        fflush(stderr);
        shown = true;
        percent_shown = percent;
    }
    void finish() {
        if (shown) fputs("\n", stderr);
        shown = false;
    }
};

// Member i in full, made as the writer comes to it.
zuv::Member make_member(const Options &o, const zuv::Inputs &inputs, const zuv::StoredNames &names, size_t i,
                        const std::string &comment) {
    const zuv::InputEntry &entry = inputs.entries[i];
    std::string path = zuv::input_path(inputs, i);
    zuv::Member m;
    m.name = member_name(o, inputs, names, i);
    m.host_os = o.host;
    m.archiver_version = o.archiver_version;
    m.forward_slashes = o.forward_slashes;
    m.date_time = member_stamp(o, (time_t)entry.modified_seconds);
    m.access_mode = attributes_of(path, entry.mode);
    m.comment = comment;
    m.extended_headers = o.extended_headers;
    if (S_ISDIR(entry.mode)) {
        m.file_type = zuv::TYPE_DIRECTORY;
        return m;
    }
    // Read, packed and written in pieces when the archive is written.
    m.source_path = path;
    m.source_state = zuv::SourceState{entry.size, entry.modified_seconds, entry.modified_nanoseconds, entry.device,
                                      entry.inode, entry.through_link};
    if (is_text_member(o, m.name, std::string(zuv::name_of(inputs.names, entry.node)))) m.file_type = zuv::TYPE_TEXT;
    m.method = (uint8_t)o.method;
    if (!o.password.empty()) {
        m.password = o.password;
        m.password_modifier = (uint8_t)(o.modifier >= 0 ? o.modifier : (int)(m.date_time & 0xFF));
    }
    return m;
}

// The code page of a run, closed however the run ends.
struct OpenCodePage {
    zuv::CodePage page;
    OpenCodePage() = default;
    OpenCodePage(const OpenCodePage &) = delete;
    ~OpenCodePage() { zuv::close_code_page(page); }
};

// --- the steps of a run ---------------------------------------------------

// What the archive will hold, in the code page, and every fault that stops
// the run: each name and comment is checked before anything is read or
// written.
struct ArchivePlan {
    zuv::StoredNames names;
    std::map<size_t, std::string> member_comments;  // by member, for those that have one
    zuv::MainHeader main;
    std::string signature;
    std::vector<std::string> faults;
};

// The main header's name: --archive-name, else OUTPUT's file name.
std::string stored_archive_name(zuv::CodePage &page, const Options &o, std::vector<std::string> &faults) {
    std::string archive_name = o.archive_name.empty() ? fs::path(o.output).filename().string() : o.archive_name;
    zuv::PageText name_text = zuv::to_code_page(page, archive_name, !o.keep_case);
    if (!name_text.problem.empty() && !o.dos_names)
        faults.push_back("the archive name " + archive_name + " cannot be stored: " + name_text.problem);
    return name_text.text;
}

// The --member-comment texts, each given to every member of its name.
std::map<size_t, std::string> member_comments_in(zuv::CodePage &page, const Options &o, const zuv::Inputs &inputs,
                                                 const zuv::StoredNames &names, std::vector<std::string> &faults) {
    std::map<size_t, std::string> comments;
    for (const auto &entry : o.member_comments) {
        std::string key = zuv::to_code_page(page, entry.first, true).key;
        bool found = false;
        for (size_t i = 0; i < inputs.entries.size(); i++)
            if (name_key(page, member_name(o, inputs, names, i)) == key) {
                comments[i] = page_comment(page, entry.second, "the comment of " + entry.first, faults);
                found = true;
            }
        if (!found && faults.empty()) throw std::runtime_error("--member-comment names no member: " + entry.first);
    }
    return comments;
}

ArchivePlan plan_archive(zuv::CodePage &page, const Options &o, const zuv::Inputs &inputs) {
    ArchivePlan plan;
    plan.names = plan_names(page, o, inputs, plan.faults);
    plan.main.name = stored_archive_name(page, o, plan.faults);
    plan.main.comment = page_comment(page, o.comment, "the archive comment", plan.faults);
    // The signature is shown by the extractor as a comment is: in the code page.
    if (o.seal) plan.signature = page_comment(page, o.signature, "the seal text", plan.faults);
    plan.member_comments = member_comments_in(page, o, inputs, plan.names, plan.faults);
    return plan;
}

void report_faults(const Options &o, const std::vector<std::string> &faults) {
    for (const std::string &fault : faults) fprintf(stderr, "zuv: %s\n", fault.c_str());
    fprintf(stderr, "zuv: %s; nothing written%s\n",
            faults.size() == 1 ? "1 name or comment cannot be stored" :
                                 (std::to_string(faults.size()) + " names or comments cannot be stored").c_str(),
            o.dos_names ? "" : " (--dos-names gives names short ones DOS can hold)");
}

void set_main_header(const Options &o, zuv::MainHeader &main) {
    main.date_time = o.has_date ? o.date : zuv::dos_stamp_of_time(o.has_epoch ? o.epoch : time(nullptr));
    main.host_os = o.host;
    main.archiver_version = o.archiver_version;
    if (o.seal) main.flags |= zuv::FLAG_SECURED;
}

// What goes before the archive: the stub (none with --archive-only), then
// the gap.
zuv::Bytes archive_front(const Options &o) {
    zuv::Bytes front;
    if (!o.archive_only) {
        front = load_stub(o);
        // The extractor searches from the image end its MZ header gives;
        // bytes behind the image are passed over.
        if (image_end(front) > front.size())
            throw std::runtime_error("the stub's MZ header claims more bytes than the file has");
    }
    front.insert(front.end(), o.gap, 0);
    if (!o.archive_only && front.size() >= SCAN_LIMIT)
        throw std::runtime_error("the archive would start at position " + std::to_string(front.size()) +
                                 "; the extractor looks only below " + std::to_string(SCAN_LIMIT));
    return front;
}

// Progress and the member lines, following the members as they are written.
struct MemberReporting {
    const Options &o;
    zuv::CodePage &page;
    const zuv::Inputs &inputs;
    const zuv::StoredNames &names;
    FILE *lines;  // standard output, unless that is the archive itself
    Progress progress;
    uint64_t bytes_in = 0, bytes_out = 0;
};

Progress progress_over(const zuv::Inputs &inputs, Clock::time_point start) {
    Progress progress;
    progress.terminal = isatty(2);
    progress.start = start;
    for (const zuv::InputEntry &entry : inputs.entries) progress.total += entry.size;
    return progress;
}

void report_member(MemberReporting &r, size_t i, const zuv::HeaderFields &f) {
    r.progress.advance(r.inputs.entries[i].size);
    if (!r.o.verbose) return;
    r.progress.finish();
    std::string line = zuv::from_code_page(r.page, f.name);
    bool renamed;
    member_name(r.o, r.inputs, r.names, i, &renamed);
    if (renamed) line += " <- " + zuv::input_path(r.inputs, i);
    if (f.file_type == zuv::TYPE_DIRECTORY) {
        line += ": directory";
    } else {
        r.bytes_in += f.original_size;
        r.bytes_out += f.compressed_size;
        line += ": " + std::to_string(f.original_size) + " -> " + std::to_string(f.compressed_size) + " bytes (" +
                ratio_text(f.compressed_size, f.original_size) + "), method " + std::to_string(f.method);
    }
    fprintf(r.lines, "%s\n", line.c_str());
}

void warn_after_writing(const Options &o, const zuv::Inputs &inputs, const zuv::WriteReport &report) {
    for (size_t i : report.changed_members)
        fprintf(stderr, "zuv: warning: %s changed as it was read; its member holds what was read\n",
                zuv::input_path(inputs, i).c_str());
    std::string warning = zuv::dos_file_size_warning(report.size);
    if (!warning.empty()) fprintf(stderr, "zuv: warning: %s takes %s\n", o.output.c_str(), warning.c_str());
}

// The stored name, a tab and the original path of every renamed member,
// into --name-map or onto standard error.
void write_name_map(zuv::CodePage &page, const Options &o, const zuv::Inputs &inputs, const zuv::StoredNames &names) {
    std::string map;
    for (size_t i = 0; i < inputs.entries.size(); i++) {
        bool renamed;
        std::string name = member_name(o, inputs, names, i, &renamed);
        if (renamed) map += zuv::from_code_page(page, name) + "\t" + zuv::input_path(inputs, i) + "\n";
    }
    if (!o.name_map.empty()) {
        zuv::write_whole_file(o.name_map, zuv::Bytes(map.begin(), map.end()));
    } else {
        fputs(map.c_str(), stderr);
    }
}

void print_summary(const MemberReporting &r, size_t members, Clock::time_point start) {
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fprintf(r.lines, "%zu members, %llu -> %llu bytes (%s), %.2f s\n", members, (unsigned long long)r.bytes_in,
            (unsigned long long)r.bytes_out, ratio_text(r.bytes_out, r.bytes_in).c_str(), seconds);
}

int run(const Options &o) {
    Clock::time_point start = Clock::now();
    OpenCodePage open_page;
    zuv::CodePage &page = open_page.page;
    if (!zuv::open_code_page(page, o.code_page)) throw std::runtime_error("iconv cannot open code page " + o.code_page);
    bool to_standard_output = o.output == "-";
    zuv::Inputs inputs = zuv::collect_inputs(o.inputs, o.base, to_standard_output ? "" : o.output, o.filter);
    ArchivePlan plan = plan_archive(page, o, inputs);
    if (!plan.faults.empty()) {
        report_faults(o, plan.faults);
        return 1;
    }
    const std::string no_comment;
    zuv::MemberSource members{inputs.entries.size(), [&](size_t i) {
                                  auto comment = plan.member_comments.find(i);
                                  return make_member(o, inputs, plan.names, i,
                                                     comment == plan.member_comments.end() ? no_comment : comment->second);
                              }};
    set_main_header(o, plan.main);
    zuv::Bytes front = archive_front(o);

    MemberReporting reporting{o, page, inputs, plan.names, to_standard_output ? stderr : stdout,
                              progress_over(inputs, start)};
    zuv::WriteReport report =
        zuv::write_output_file(o.output, front, plan.main, members, o.seal ? &plan.signature : nullptr,
                               o.jobs ? o.jobs : zuv::default_jobs(),
                               [&](size_t i, const zuv::HeaderFields &f) { report_member(reporting, i, f); });
    reporting.progress.finish();
    warn_after_writing(o, inputs, report);
    write_name_map(page, o, inputs, plan.names);
    if (o.verbose) print_summary(reporting, inputs.entries.size(), start);
    return report.changed_members.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    Options options;
    try {
        options = zuv::parse_options(argc, argv);
    } catch (const zuv::UsageError &e) {
        fprintf(stderr, "zuv: %s\nTry 'zuv --help' for more information.\n", e.what());
        return 2;
    } catch (const std::exception &e) {
        fprintf(stderr, "zuv: %s\n", e.what());
        return 1;
    }
    if (options.help) {
        fputs(zuv::help_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        printf("zuv (ZEDEVU) %s\n", ZEDEVU_VERSION);
        return 0;
    }
    zuv::remove_temporary_on_signals();
    try {
        if (options.read.mode != zuv::PACK) return zuv::read_archives(options);
        return run(options);
    } catch (const std::exception &e) {
        fprintf(stderr, "zuv: %s\n", e.what());
        return 1;
    }
}
