// The room's hub going away and coming back: from the moment the hub is
// reachable again to the moment the room has reported its new connection id
// to the server (the request controller's double answers at once). The
// room's own delays (0, 2, 10, 30 s) are kept; the hub returns before the
// first, immediate attempt, so what is measured is the client's own work:
// negotiate, WebSocket, handshake, and the report.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowViewModel.h"
#include "platform/MainLoop.h"
#include "tests/support/FakeRoomRequests.h"
#include "tests/support/TestSignalRHub.h"

namespace {

void reconnectToReport(benchmark::State& state) {
    sx::test::TestSignalRHub hub;
    if (!hub.start()) {
        state.SkipWithError("the test hub cannot listen");
        return;
    }
    const quint16 port = hub.port();
    auto requests = std::make_shared<sx::test::FakeRoomRequests>();
    sx::SXCloudBoardWorkingWindowViewModel model(
        requests, std::make_unique<sx::SignalRWrapper>(hub.hubUrl().toString().toStdString()));
    model.requestHubConnection();
    if (!sx::waitUntil([&] { return requests->count("UpdateConnectID") == 1; }, 10)) {
        state.SkipWithError("the room did not connect");
        return;
    }
    for (auto _ : state) {
        const size_t reported = requests->count("UpdateConnectID");
        hub.stop();
        if (!hub.start(port)) {
            state.SkipWithError("the test hub cannot come back on its port");
            return;
        }
        const auto back = std::chrono::steady_clock::now();
        if (!sx::waitUntil([&] { return requests->count("UpdateConnectID") > reported; }, 10,
                           0.0002)) {
            state.SkipWithError("no new connection id within 10 s");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count());
    }
    state.counters["negotiates"] = double(hub.negotiateCount());
}
BENCHMARK(reconnectToReport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
