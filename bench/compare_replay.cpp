// compare_replay [--runs N] [--counts 200,1000,10000] [--points 50] [--peer <program>]
//                [--work <folder>] [--json <results.json>]
//
// Runs the stroke replay program and Xournal++ side by side on the same page:
// for each stroke count it generates the strokes (seeded, `points` points
// each), hands the same page to both (our JSON to replay_strokes, the
// exported document to the peer, which draws it to a 1920-wide PNG), and
// times each whole process N times, alternating which goes first. It prints
// the median wall time and peak memory of each, and their ratio, ours to
// theirs; with --json the figures are written there too.
//
// replay_strokes is taken from beside this program. Without the peer
// (scripts/install-deps --bench installs it) only our figures are given.
//
// Exit status: 0 done, 1 a run failed, 2 wrong arguments.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
    double seconds = 0;
    double peakMegabytes = 0;
};

struct Options {
    int runs = 10;
    std::vector<long> counts{200, 1000, 10000};
    long points = 50;
    std::string peer = "xournalpp";
    fs::path work = fs::temp_directory_path() / "compare_replay";
    std::string json;
};

// Runs `argv` with its output thrown away; none when it could not start or
// did not end with status 0.
std::optional<Run> runProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "compare_replay: cannot start %s: %s\n", args[0],
                     std::strerror(spawned));
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "compare_replay: %s failed (status %d)\n", args[0], status);
        return std::nullopt;
    }
    return Run{seconds, double(usage.ru_maxrss) / 1024.0};
}

bool onPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string v = argv[++i];
        try {
            if (a == "--runs") {
                o.runs = std::stoi(v);
            } else if (a == "--points") {
                o.points = std::stol(v);
            } else if (a == "--counts") {
                o.counts.clear();
                std::stringstream list(v);
                for (std::string c; std::getline(list, c, ',');) o.counts.push_back(std::stol(c));
            } else if (a == "--peer") {
                o.peer = v;
            } else if (a == "--work") {
                o.work = v;
            } else if (a == "--json") {
                o.json = v;
            } else {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (o.runs < 1 || o.points < 1 || o.counts.empty()) return std::nullopt;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fprintf(
            stderr,
            "usage: compare_replay [--runs N] [--counts 200,1000,10000] [--points 50]\n"
            "                      [--peer <program>] [--work <folder>] [--json <file>]\n");
        return 2;
    }
    const Options& o = *options;
    const std::string replay = (fs::absolute(argv[0]).parent_path() / "replay_strokes").string();
    const bool withPeer = onPath(o.peer);
    if (!withPeer)
        std::printf("%s is not installed (scripts/install-deps --bench): our figures only\n",
                    o.peer.c_str());
    std::error_code ec;
    fs::create_directories(o.work, ec);
    if (ec) {
        std::fprintf(stderr, "compare_replay: cannot make %s: %s\n", o.work.c_str(),
                     ec.message().c_str());
        return 1;
    }

    std::printf("%d runs each, strokes of %ld points, 3 wide, black on a white 1920 x 1080 page\n",
                o.runs, o.points);
    std::printf("%8s | %10s | %10s | %6s | %s\n", "strokes", "ours", "peer", "ratio",
                "peak memory, ours / peer");
    std::ostringstream json;
    json << "{\"runs\": " << o.runs << ", \"points\": " << o.points << ", \"results\": [";
    for (size_t c = 0; c < o.counts.size(); ++c) {
        const long count = o.counts[c];
        const std::string base = (o.work / ("strokes-" + std::to_string(count))).string();
        const std::string strokes = base + ".json", document = base + ".xopp";
        if (!runProcess(
                {replay, "--generate", std::to_string(count), strokes, std::to_string(o.points)}) ||
            !runProcess({replay, "--export-xopp", strokes, document})) {
            return 1;
        }
        const std::vector<std::string> ours{replay, strokes, base + "-ours.png"};
        const std::vector<std::string> peer{o.peer, "--create-img=" + base + "-peer.png",
                                            "--export-png-width=1920", document};
        std::vector<double> ourTime, ourMemory, peerTime, peerMemory;
        for (int r = 0; r < o.runs; ++r) {
            // Alternating who goes first evens out caches warmed by the other.
            for (int turn = 0; turn < 2; ++turn) {
                const bool oursNow = (turn == 0) == (r % 2 == 0);
                if (!oursNow && !withPeer) continue;
                const std::optional<Run> run = runProcess(oursNow ? ours : peer);
                if (!run) return 1;
                (oursNow ? ourTime : peerTime).push_back(run->seconds);
                (oursNow ? ourMemory : peerMemory).push_back(run->peakMegabytes);
            }
        }
        const double ot = median(ourTime), om = median(ourMemory);
        const double pt = median(peerTime), pm = median(peerMemory);
        if (withPeer) {
            std::printf("%8ld | %8.3f s | %8.3f s | %6.2f | %.0f / %.0f MB\n", count, ot, pt,
                        ot / pt, om, pm);
        } else {
            std::printf("%8ld | %8.3f s | %10s | %6s | %.0f MB\n", count, ot, "-", "-", om);
        }
        json << (c ? ", " : "") << "{\"strokes\": " << count << ", \"ours_seconds\": " << ot
             << ", \"ours_peak_mb\": " << om;
        if (withPeer)
            json << ", \"peer_seconds\": " << pt << ", \"peer_peak_mb\": " << pm
                 << ", \"ratio\": " << ot / pt;
        json << "}";
    }
    json << "]}\n";
    if (!o.json.empty()) {
        std::ofstream out(o.json);
        out << json.str();
        if (!out.flush()) {
            std::fprintf(stderr, "compare_replay: cannot write %s\n", o.json.c_str());
            return 1;
        }
    }
    return 0;
}
