// The tablet service's pen path as users feel it: one pen report from its
// bytes to the posted record (decode, hot-cell check, mapping onto the
// displays, pressure table), and what a pen sending 1,000 reports a second
// costs the service in CPU time.
//
// TabletReportToEvent: the median of its repetitions is the figure (target
// under 5 µs). TabletThousandReports: the CPU time of 1,000 reports, which
// is the CPU share of one second of pen input; its counter cpu_percent says
// it as a percentage of one core.

#include <benchmark/benchmark.h>

#include <time.h>
#include <optional>
#include <vector>

#include "tabletservice/device/TabletDevices.h"
#include "tests/support/FakeUsbTablet.h"

namespace {

using namespace sx;

std::vector<uint8_t> penBytes(uint8_t status, uint16_t x, uint16_t y, uint16_t p) {
    return {7,          status,          uint8_t(x), uint8_t(x >> 8),
            uint8_t(y), uint8_t(y >> 8), uint8_t(p), uint8_t(p >> 8)};
}

// A stroke across the drawing area with the tip down.
std::vector<std::vector<uint8_t>> strokeReports(std::size_t count) {
    std::vector<std::vector<uint8_t>> reports;
    for (std::size_t i = 0; i < count; ++i) {
        const auto x = uint16_t(2000 + (i * 7) % 18000);
        const auto y = uint16_t(2000 + (i * 5) % 12000);
        reports.push_back(penBytes(0x01, x, y, uint16_t(100 + i % 900)));
    }
    return reports;
}

// Keeps the last record, as a sink that hands it on would touch it.
class LastRecordSink final : public TabletEventSink {
public:
    void post(const TabletEvent& event) override {
        last = event;
        ++count;
    }
    TabletEvent last;
    std::size_t count = 0;
};

// The hit test a tablet with edge cells runs for every sample: the drawing
// area first, then the cells along the edges.
class EdgeCells final : public TabletDeviceDelegate {
public:
    int32_t HitTest(CTabletDevice& t, PenSample& s, int32_t) override {
        const TabletRect& a = t.AvalibleRect;
        if (s.x >= a.left && s.x < a.right && s.y >= a.top && s.y < a.bottom) return 0;
        return s.y < a.top ? 0x20000 + s.x / 1200 : -1;
    }
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Rig {
    test::FakeUsbTablet usb;
    LastRecordSink sink;
    EdgeCells cells;
    TabletDevices layer{
        usb, sink,
        [] {
            return std::make_optional(
                std::vector{DisplayBounds{0, 0, 2560, 1440}, DisplayBounds{2560, 0, 4480, 1080}});
        },
        &cells};
    CTabletDevice* tablet = nullptr;

    bool start() {
        usb.attach(1, test::FakeTablet::make());
        layer.InitDevices();
        if (!layer.StartDeviceMatching()) return false;
        tablet = layer.FindDeviceByService(1);
        if (!tablet) return false;
        tablet->ButtonMap[0] = 1;
        tablet->AvalibleRect = {666, 666, 21334, 15334};
        tablet->ActiveRect = AspectFit({986, 986, 21014, 15014}, 2560, 1440);
        tablet->ScreenMappingType = 2;
        UpdateMappingRect(*tablet);
        tablet->NumberOfControlPoints = 3;
        tablet->ControlPoints[0] = {0, 0};
        tablet->ControlPoints[1] = {300, 700};
        tablet->ControlPoints[2] = {1023, 1023};
        tablet->pressureTable.assign(1024, 0);
        tablet->tableDirty = 1;
        // In range, tip down: what follows are drags.
        layer.OnInputReport(*tablet, penBytes(0x00, 2000, 2000, 0));
        layer.OnInputReport(*tablet, penBytes(0x01, 2000, 2000, 100));
        return true;
    }
};

void TabletReportToEvent(benchmark::State& state) {
    Rig rig;
    if (!rig.start()) {
        state.SkipWithError("the fake tablet was not listed");
        return;
    }
    const auto reports = strokeReports(4096);
    std::size_t i = 0;
    for (auto _ : state) {
        rig.layer.OnInputReport(*rig.tablet, reports[i]);
        benchmark::DoNotOptimize(rig.sink.last);
        if (++i == reports.size()) i = 0;
    }
    state.counters["events"] = double(rig.sink.count);
}
BENCHMARK(TabletReportToEvent)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

void TabletThousandReports(benchmark::State& state) {
    Rig rig;
    if (!rig.start()) {
        state.SkipWithError("the fake tablet was not listed");
        return;
    }
    const auto reports = strokeReports(1000);
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        for (const auto& report : reports) rig.layer.OnInputReport(*rig.tablet, report);
        cpuSeconds += processCpuSeconds() - before;
        benchmark::DoNotOptimize(rig.sink.last);
    }
    // CPU seconds per 1,000 reports = the share of a core at 1,000 a second.
    state.counters["cpu_percent"] = 100.0 * cpuSeconds / double(state.iterations());
}
BENCHMARK(TabletThousandReports)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
