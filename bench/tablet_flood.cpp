// The tablet service's message port as its clients feel it when one of them
// is hostile.
//
// TabletRegistration/<listed>: the service's cost of one more registration
// when <listed> registrations are on its client list already, on a live
// connection whose notifications are read (the list is filled first, not
// timed; the service's bounds on registrations are lifted for it).
//
// TabletServiceUnderFlood/<seconds>: the real service program, a
// well-behaved client registered with it, and a hostile client process
// (tests/support/ServiceFlooder.h: registering without end and making tiny
// hand-overs) flooding it for <seconds>. Counters: service_cpu_percent (the
// service's CPU time over the flood, in percent of one core), the other
// client's answer times during the flood (answer_ms_median, answer_ms_p90,
// answer_ms_max; quiet_answer_ms before the flood), answers_late (requests
// with no answer within 1 s), log_lines (what the service wrote over the
// whole run) and what the flooder got written.
//
// The program runs the flooder too: `bench_tablet_flood --flood <socket>
// <seconds>`.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/MessageFrame.h"
#include "tabletservice/service/ServiceClient.h"
#include "tabletservice/service/TabletService.h"
#include "tests/support/FakeTabletServiceDevices.h"
#include "tests/support/ServiceFlooder.h"

namespace {

using namespace sx;
namespace fs = std::filesystem;

// A private folder for the run, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "sx-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The service's bounds lifted, so that the list can grow to the sizes
// measured: what is measured is how a registration's cost grows with them.
TabletServiceOptions benchOptions() {
    TabletServiceOptions options;
    options.maxRegistrationsPerConnection = SIZE_MAX;
    options.maxClientsPerUser = SIZE_MAX;
    return options;
}

// Reads what the service sent on `fd` until a reply frame came; its payload.
std::optional<Bytes> awaitReply(int fd) {
    MessageFrameDecoder decoder(1 << 20);
    std::optional<Bytes> reply;
    waitUntil(
        [&] {
            uint8_t buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                (void)decoder.feed(std::span(buffer, size_t(n)));
            while (decoder.hasMessage()) {
                const auto m = decodeServiceMessage(decoder.takeMessage());
                if (m && m->kind == ServiceMessageKind::Reply) reply = m->payload;
            }
            return reply.has_value();
        },
        5);
    return reply;
}

void drain(int fd) {
    QCoreApplication::processEvents();
    uint8_t buffer[65536];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

void TabletRegistration(benchmark::State& state) {
    const auto listed = size_t(state.range(0));
    ScratchFolder folder;
    ::chmod(folder.path().c_str(), 0700);
    ServiceDiagnostics quiet([](ServiceDiagnostics::Stream, std::string_view) {});
    test::FakeTabletServiceDevices devices;
    TabletService service(quiet, devices, benchOptions());
    const fs::path path = folder.path() / "service.sock";
    if (service.CreateHostPort(path) != TabletService::HostPortResult::Created) {
        state.SkipWithError("the service did not listen");
        return;
    }
    const int fd = connectToLocalMessagePath(path, {}, nullptr);
    if (fd < 0 || !waitUntil([&] { return service.openConnections() == 1; }, 5)) {
        state.SkipWithError("the client did not connect");
        return;
    }
    // The first registration goes over the socket: its handle names the
    // connection for the direct calls that follow.
    const std::string first = "Client.0";
    const Bytes frame = encodeMessageFrame(encodeServiceMessage(
        {ServiceMessageKind::Request, kMsgRegisterClient, 1, Bytes(first.begin(), first.end())}));
    const auto handle = ::write(fd, frame.data(), frame.size()) == ssize_t(frame.size())
                            ? awaitReply(fd)
                            : std::nullopt;
    if (!handle || handle->size() != 8) {
        state.SkipWithError("the first registration was not answered");
        ::close(fd);
        return;
    }
    uint64_t connection = 0;
    for (int i = 7; i >= 0; --i) connection = (connection << 8) | (*handle)[size_t(i)];

    size_t made = 1;
    const auto registerOne = [&] {
        const std::string name = "Client." + std::to_string(made++);
        (void)service.HandleMessage(connection, kMsgRegisterClient,
                                    Bytes(name.begin(), name.end()));
    };
    while (made < listed) {
        registerOne();
        if (made % 256 == 0) drain(fd);
    }
    drain(fd);
    if (service.clientNames().size() != listed) {
        state.SkipWithError("the client list did not fill");
        ::close(fd);
        return;
    }
    for (auto _ : state) {
        registerOne();
        if (made % 256 == 0) {
            state.PauseTiming();
            drain(fd);
            state.ResumeTiming();
        }
    }
    state.counters["listed_at_end"] = double(service.clientNames().size());
    ::close(fd);
}
BENCHMARK(TabletRegistration)
    ->Arg(10000)
    ->Arg(80000)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

// The CPU seconds process `pid` has used, from /proc; negative when unknown.
double processCpuSeconds(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (fields.size() < 13) return -1;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

size_t lineCount(const fs::path& file) {
    std::ifstream in(file);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const auto at = size_t(p * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Times one request of the well-behaved client; negative when no answer came
// within a second.
double answerMs(ServiceClient& client) {
    QElapsedTimer clock;
    clock.start();
    const auto answer = client.request(kMsgGetDeviceCount, std::nullopt, 1.0);
    return answer.ok() ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

void TabletServiceUnderFlood(benchmark::State& state) {
    const double seconds = double(state.range(0));
    for (auto _ : state) {
        ScratchFolder runtime, root;
        ::chmod(runtime.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("SX_SYSTEM_ROOT", QString::fromStdString(root.path().string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((root.path() / "config").string()));
        QProcess service;
        service.setProcessEnvironment(env);
        const fs::path out = root.path() / "service.out", err = root.path() / "service.err";
        service.setStandardOutputFile(QString::fromStdString(out.string()));
        service.setStandardErrorFile(QString::fromStdString(err.string()));
        service.start(STYLORANT_SERVICE_PATH, {});
        const fs::path socket = servicePortPath();
        if (!service.waitForStarted(5000) || !waitUntil([&] { return fs::exists(socket); }, 10)) {
            state.SkipWithError("the service did not start");
            return;
        }
        auto client = ServiceClient::connect(socket);
        if (!client || !client->registerClient("Glimmerbar.bench", 10)) {
            state.SkipWithError("the well-behaved client could not register");
            return;
        }
        std::vector<double> quiet;
        for (int i = 0; i < 50; ++i) quiet.push_back(answerMs(*client));

        QProcess flooder;
        flooder.start(
            QCoreApplication::applicationFilePath(),
            {"--flood", QString::fromStdString(socket.string()), QString::number(seconds)});
        if (!flooder.waitForStarted(5000)) {
            state.SkipWithError("the flooder did not start");
            return;
        }
        const double cpuBefore = processCpuSeconds(service.processId());
        QElapsedTimer wall;
        wall.start();
        std::vector<double> answers;
        size_t late = 0;
        while (flooder.state() != QProcess::NotRunning && wall.elapsed() < seconds * 1000 + 5000) {
            const double ms = answerMs(*client);
            if (ms < 0)
                ++late;
            else
                answers.push_back(ms);
            waitKeepingLoop(0.02);
        }
        const double cpu = processCpuSeconds(service.processId()) - cpuBefore;
        const double elapsed = double(wall.elapsed()) / 1000;
        flooder.waitForFinished(10000);
        const std::string counts = flooder.readAllStandardOutput().trimmed().toStdString();
        client.reset();
        service.terminate();
        if (!service.waitForFinished(10000)) service.kill();
        service.waitForFinished(5000);

        state.counters["service_cpu_percent"] = 100 * cpu / elapsed;
        state.counters["quiet_answer_ms"] = percentile(quiet, 0.5);
        state.counters["answer_ms_median"] = percentile(answers, 0.5);
        state.counters["answer_ms_p90"] = percentile(answers, 0.9);
        state.counters["answer_ms_max"] = percentile(answers, 1.0);
        state.counters["answers_late"] = double(late);
        state.counters["requests"] = double(answers.size() + late);
        state.counters["log_lines"] = double(lineCount(out) + lineCount(err));
        std::printf("flooder: %s\n", counts.c_str());
    }
}
BENCHMARK(TabletServiceUnderFlood)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--flood") {
        const auto counts = sx::test::floodTabletService(argv[2], std::atof(argv[3]));
        std::printf("%s\n", counts.text().c_str());
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
