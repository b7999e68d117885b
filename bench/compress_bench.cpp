// The packer against gzip and libdeflate's gzip, each run as a program on
// the same input in alternating rounds: output size, median wall time as
// MB/s of input, CPU time and peak memory (the largest resident set of the
// programs a run started).
//
//   compress_bench [--rounds N] [--zuv PATH] [--baseline PATH] [--help] PATH...
//
// A PATH that is a directory is packed whole: zuv and zip -r get the
// directory, the gzip programs every regular file in it, in name order, as
// their file arguments (in batches, one gzip member per file, written to one
// output file). zuv runs as it does by default, a thread per processor up to
// 16 (members and the pieces of large members in parallel), and with
// --jobs 1; the gzip programs use one thread and pigz as many as zuv's
// default, so the ratios are given for both. zuv gives names DOS cannot hold
// short ones. --baseline names another zuv (an older build) whose method 1
// runs in the same rounds. The peers that are not installed are left out.
//
// The machine's load drifts while a run lasts, and other users' work comes
// and goes within seconds: a warm-up round, not counted, puts the input in
// the page cache and every program in memory, and each comparison gives
// beside the ratio of the medians the median of the rounds' own ratios
// (the two programs ran next to each other in each round) and their
// spread. --methods runs fewer of zuv's methods, and only the peers they
// are compared with, so that more rounds fit in the same time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Tool {
    std::string label;
    std::vector<std::string> command;  // before the inputs; "{out}" is the output file
    bool per_file;                     // gets the files of a directory, not the directory
};

struct Run {
    double wall = 0, cpu = 0;
    long peak_kib = 0;
    long long size = 0;
    bool ok = false;
};

bool installed(const std::string &program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t colon = dirs.find(':', start);
        if (colon == std::string::npos) colon = dirs.size();
        std::string candidate = dirs.substr(start, colon - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = colon + 1;
    }
    return false;
}

void list_files(const std::string &dir, std::vector<std::string> &files, long long &bytes) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string path = dir + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            list_files(path, files, bytes);
        } else if (S_ISREG(info.st_mode)) {
            files.push_back(path);
            bytes += info.st_size;
        }
    }
}

// Runs argv with standard output to out (appending when asked); adds the
// child's times and peak memory to run.
bool run_program(const std::vector<std::string> &argv, const std::string &stdout_file, bool append, Run &run) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (!stdout_file.empty()) {
            int fd = open(stdout_file.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
        }
        // Warnings (zuv's renamed paths) would bury the figures; a failed
        // run is reported as failed.
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet < 0 || dup2(quiet, 2) < 0) _exit(127);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0) return false;
    run.cpu += (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double)usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
    run.peak_kib = std::max(run.peak_kib, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Run measure(const Tool &tool, const std::string &input, bool is_dir, const std::vector<std::string> &files,
            const std::string &out) {
    Run run;
    Clock::time_point start = Clock::now();
    bool ok = true;
    if (!tool.per_file || !is_dir) {
        std::vector<std::string> argv;
        bool to_stdout = true;
        for (const std::string &a : tool.command) {
            if (a == "{out}") {
                argv.push_back(out);
                to_stdout = false;
            } else {
                argv.push_back(a);
            }
        }
        argv.push_back(input);
        ok = run_program(argv, to_stdout ? out : "", false, run);
    } else {
        // Batches keep each command line well below the system's limit.
        unlink(out.c_str());
        const size_t batch = 500;
        for (size_t i = 0; i < files.size() && ok; i += batch) {
            std::vector<std::string> argv = tool.command;
            argv.insert(argv.end(), files.begin() + (std::ptrdiff_t)i,
                        files.begin() + (std::ptrdiff_t)std::min(files.size(), i + batch));
            ok = run_program(argv, out, true, run);
        }
    }
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    struct stat info;
    run.ok = ok && stat(out.c_str(), &info) == 0;
    run.size = run.ok ? (long long)info.st_size : 0;
    unlink(out.c_str());
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary {
    std::string label;
    long long size = 0;
    double wall = 0, cpu = 0;
    long peak_kib = 0;
    bool ok = true;
    std::vector<double> walls;  // each round's, in round order
};

const Summary *find(const std::vector<Summary> &all, const std::string &label) {
    for (const Summary &s : all)
        if (s.label == label && s.ok) return &s;
    return nullptr;
}

// The speed ratio (the peer's time over ours) of each round.
std::vector<double> round_speeds(const Summary &ours, const Summary &peer) {
    std::vector<double> speeds;
    for (size_t r = 0; r < ours.walls.size() && r < peer.walls.size(); r++)
        speeds.push_back(peer.walls[r] / std::max(1e-9, ours.walls[r]));
    std::sort(speeds.begin(), speeds.end());
    return speeds;
}

void compare(const std::vector<Summary> &all, const std::string &ours, const std::string &peer) {
    const Summary *a = find(all, ours), *b = find(all, peer);
    if (!a || !b) return;
    std::vector<double> speeds = round_speeds(*a, *b);
    std::printf("  %-22s / %-22s size %.4f  time %.3f  speed %.2f  rounds' speed %.2f (%.2f-%.2f)  cpu %.3f  (%s)\n",
                ours.c_str(), peer.c_str(), (double)a->size / (double)b->size, a->wall / b->wall, b->wall / a->wall,
                median(speeds), speeds.front(), speeds.back(), a->cpu / std::max(1e-9, b->cpu),
                a->size <= b->size && a->wall <= b->wall ? "no larger, no slower" : "MISSES");
}

}  // namespace

int main(int argc, char **argv) {
    int rounds = 5, warmup = 1;
    std::string zuv = ZUV_BINARY, baseline, methods = "123";
    std::vector<std::string> inputs;
    const char *usage =
        "usage: compress_bench [--rounds N] [--warmup N] [--methods DIGITS] [--zuv PATH]\n"
        "                      [--baseline PATH] FILE|DIR...\n"
        "Packs each FILE or DIR with zuv's methods (with its default jobs and with\n"
        "--jobs 1) and with gzip and libdeflate-gzip at their levels, pigz -9 and\n"
        "zip -r (directories), in rotating rounds; prints sizes, median MB/s, CPU\n"
        "time, peak memory and ratios.\n"
        "  --rounds N   rounds per input (default 5)\n"
        "  --warmup N   rounds run first and not counted (default 1)\n"
        "  --methods DIGITS  zuv's methods to run, and only their peers (default 123;\n"
        "               1 goes with gzip -9, libdeflate-gzip -9 and -12 and pigz,\n"
        "               2 with gzip -6, 3 with gzip -1)\n"
        "  --zuv PATH   the zuv to run (default: the one built with this program)\n"
        "  --baseline PATH  another zuv whose method 1 runs in the same rounds\n"
        "  --help       this text\n";
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--") {
            inputs.insert(inputs.end(), argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--warmup" && i + 1 < argc) warmup = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--methods" && i + 1 < argc) methods = argv[++i];
        else if (arg == "--zuv" && i + 1 < argc) zuv = argv[++i];
        else if (arg == "--baseline" && i + 1 < argc) baseline = argv[++i];
        else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "compress_bench: unknown option %s\n%s", arg.c_str(), usage);
            return 2;
        } else inputs.push_back(arg);
    }
    if (inputs.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }
    unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    unsigned default_jobs = std::min(processors, 16u);  // zuv's, when --jobs is not given
    char dir_template[] = "/tmp/compress_bench-XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    std::string out = std::string(dir_template) + "/out";
    std::string name_map = std::string(dir_template) + "/names";
    // Names DOS cannot hold are given short ones, as a directory of today's
    // files needs.
    // jobs 0: zuv's default.
    auto zuv_command = [&](int method, unsigned jobs, const std::string &program) {
        std::vector<std::string> command{program, "--archive-only", "--dos-names", "--name-map", name_map, "--method",
                                         std::to_string(method)};
        if (jobs) command.insert(command.end(), {"--jobs", std::to_string(jobs)});
        command.push_back("{out}");
        return command;
    };
    std::vector<Tool> tools;
    auto runs_method = [&](int method) { return methods.find((char)('0' + method)) != std::string::npos; };
    for (int method = 1; method <= 3; method++) {
        if (!runs_method(method)) continue;
        tools.push_back({"zuv -m" + std::to_string(method), zuv_command(method, 0, zuv), false});
        tools.push_back({"zuv -m" + std::to_string(method) + " --jobs 1", zuv_command(method, 1, zuv), false});
    }
    if (!baseline.empty() && runs_method(1)) {
        tools.push_back({"baseline -m1", zuv_command(1, 0, baseline), false});
        tools.push_back({"baseline -m1 --jobs 1", zuv_command(1, 1, baseline), false});
    }
    std::string pigz_label = "pigz -9 -p " + std::to_string(default_jobs);
    // Each gzip level goes with the zuv method it is compared with.
    auto level_runs = [&](int level) {
        return runs_method(level >= 9 ? 1 : level >= 6 ? 2 : 3);
    };
    if (installed("pigz") && runs_method(1))
        tools.push_back({pigz_label, {"pigz", "-9", "-p", std::to_string(default_jobs), "-c"}, true});
    // zip writes to standard output with "-" as its archive's name.
    bool have_zip = installed("zip");
    if (installed("gzip"))
        for (int level : {1, 6, 9})
            if (level_runs(level))
                tools.push_back({"gzip -" + std::to_string(level), {"gzip", "-" + std::to_string(level), "-c"}, true});
    if (installed("libdeflate-gzip"))
        for (int level : {1, 6, 9, 12})
            if (level_runs(level))
                tools.push_back({"libdeflate-gzip -" + std::to_string(level),
                             {"libdeflate-gzip", "-" + std::to_string(level), "-c"}, true});
    if (!installed(zuv)) {
        std::fprintf(stderr, "compress_bench: %s is not there\n", zuv.c_str());
        return 1;
    }
    std::printf("%d rounds after %d of warm-up, tools in a rotating order; %u processors, zuv's default jobs %u (gzip "
                "uses one)\n",
                rounds, warmup, processors, default_jobs);
    for (const std::string &input : inputs) {
        struct stat info;
        if (stat(input.c_str(), &info) != 0) {
            std::fprintf(stderr, "compress_bench: cannot read %s\n", input.c_str());
            continue;
        }
        bool is_dir = S_ISDIR(info.st_mode);
        // zip -r packs directories only, as zuv does; it runs with the others.
        std::vector<Tool> with_zip = tools;
        if (is_dir && have_zip) with_zip.push_back({"zip -r", {"zip", "-q", "-r", "-"}, false});
        const std::vector<Tool> &tools_here = with_zip;
        std::vector<std::string> files;
        long long bytes = 0;
        if (is_dir) list_files(input, files, bytes);
        else bytes = info.st_size;
        for (int r = 0; r < warmup; r++)
            for (const Tool &tool : tools_here) measure(tool, input, is_dir, files, out);
        std::vector<std::vector<Run>> runs(tools_here.size());
        for (int r = 0; r < rounds; r++)
            for (size_t k = 0; k < tools_here.size(); k++) {
                size_t t = (k + (size_t)r) % tools_here.size();
                runs[t].push_back(measure(tools_here[t], input, is_dir, files, out));
            }
        std::vector<Summary> all;
        std::printf("\n%s: %lld bytes%s\n", input.c_str(), bytes,
                    is_dir ? (" in " + std::to_string(files.size()) + " files").c_str() : "");
        std::printf("  %-24s %12s %7s %9s %9s %9s\n", "", "bytes", "ratio", "MB/s", "cpu s", "peak MiB");
        for (size_t t = 0; t < tools_here.size(); t++) {
            Summary s;
            s.label = tools_here[t].label;
            std::vector<double> wall, cpu;
            for (const Run &run : runs[t]) {
                s.ok = s.ok && run.ok;
                s.size = run.size;
                wall.push_back(run.wall);
                cpu.push_back(run.cpu);
                s.walls.push_back(run.wall);
                s.peak_kib = std::max(s.peak_kib, run.peak_kib);
            }
            s.wall = median(wall);
            s.cpu = median(cpu);
            all.push_back(s);
            if (!s.ok) {
                std::printf("  %-24s failed\n", s.label.c_str());
                continue;
            }
            std::printf("  %-24s %12lld %7.4f %9.2f %9.3f %9.1f\n", s.label.c_str(), s.size,
                        (double)s.size / (double)std::max(1LL, bytes), (double)bytes / 1e6 / s.wall, s.cpu,
                        s.peak_kib / 1024.0);
        }
        std::printf("  same-run ratios (of the median wall times, the median and spread of the rounds' own, of the\n"
                    "  median CPU times):\n");
        for (const char *jobs : {"", " --jobs 1"}) {
            compare(all, std::string("zuv -m1") + jobs, "gzip -9");
            compare(all, std::string("zuv -m2") + jobs, "gzip -6");
            compare(all, std::string("zuv -m3") + jobs, "gzip -1");
            compare(all, std::string("zuv -m1") + jobs, "libdeflate-gzip -9");
        }
        compare(all, "zuv -m1", pigz_label);
        compare(all, "zuv -m1 --jobs 1", "zip -r");
        compare(all, "zuv -m1", "zuv -m1 --jobs 1");
        compare(all, "zuv -m1", "baseline -m1");
        compare(all, "zuv -m1 --jobs 1", "baseline -m1 --jobs 1");
    }
    unlink(name_map.c_str());
    rmdir(dir_template);
    return 0;
}
