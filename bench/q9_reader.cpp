// The writing board's reader, as users feel it: how long one report takes
// from its bytes to the injected pointer event, and whether reports arriving
// at the board's rate pile up on the main loop.
//
// Q9ReplayAtBoardRate sends 10,000 recorded reports through the fake USB
// back end at Q9_REPORT_RATE reports a second (200 when unset) and reports
// the deepest queue of undelivered reports and how late events reached the
// sink after their report was sent.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/shell/Q9HardwareService/Q9HardwareService.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeUsbBoard.h"

namespace {

using namespace sx;
using Steady = std::chrono::steady_clock;

// Builds one 12-byte report: a leading 8, the status, three 16-bit values with the low byte first,
// then four zero bytes. An x of 1000 is 0x03E8, so it goes out as E8 03. Any change to the order
// here has to match what DataHandler parses.
std::vector<uint8_t> penBytes(uint8_t status, uint16_t x, uint16_t y, uint16_t p) {
    return {8,          status,
            uint8_t(x), uint8_t(x >> 8),
            uint8_t(y), uint8_t(y >> 8),
            uint8_t(p), uint8_t(p >> 8),
            0,          0,
            0,          0};
}

// A stroke the pen draws: a hover, then the tip moving across the board.
std::vector<std::vector<uint8_t>> strokeReports(std::size_t count) {
    // The hover report is put in first whatever the count, so the result is never empty, and the
    // reports with the tip down start at index 1. Both benchmarks rely on that index.
    std::vector<std::vector<uint8_t>> reports{penBytes(0x80, 1000, 1000, 0)};
    for (std::size_t i = 1; i < count; ++i) {
        // The modulo keeps x from 1000 to 40996 and y from 1000 to 28999, inside 16 bits. In a run
        // of 10,000 reports x never wraps, while y falls back once, from 28999 at report 9333 to
        // 1002 at report 9334.
        const auto x = uint16_t(1000 + (i * 4) % 40000);
        const auto y = uint16_t(1000 + (i * 3) % 28000);
        reports.push_back(penBytes(0x81, x, y, uint16_t(2000 + i % 4000)));
    }
    return reports;
}

class RecordingSink final : public OSXEvents {
public:
    void post(const Q9MouseEvent& event) override {
        last = event;
        ++count;
        // Times are taken only when a vector is set, so Q9ReportToEvent does not pay for a clock
        // read and a push on each event. The sink does not own the vector, which must outlive it.
        if (times) times->push_back(Steady::now());
    }
    Q9MouseEvent last;
    std::size_t count = 0;
    std::vector<Steady::time_point>* times = nullptr;
};

// Calls the handler directly, with no USB back end and no event loop, so the time is that of
// parsing a report and posting its event alone.
void Q9ReportToEvent(benchmark::State& state) {
    RecordingSink sink;
    FakeClock clock;
    DataHandler handler({&sink, &clock,
                         [] {
                             return Rect{0, 0, 1920, 1080};
                         },
                         [] { return false; }, nullptr});
    const auto reports = strokeReports(4096);
    // The hover and the first report with the tip down go in untimed, so that each timed report
    // continues a stroke already begun.
    handler.handleTabletData(reports[0]);
    handler.handleTabletData(reports[1]);
    std::size_t i = 2;
    for (auto _ : state) {
        handler.handleTabletData(reports[i]);
        benchmark::DoNotOptimize(sink.last);
        // Wraps to 2 and not to 0, since replaying the hover would end the stroke and mix a
        // cheaper report into the timing.
        if (++i == reports.size()) i = 2;
    }
    state.counters["events"] = double(sink.count);
}
BENCHMARK(Q9ReportToEvent)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

void Q9ReplayAtBoardRate(benchmark::State& state) {
    const char* rateText = std::getenv("Q9_REPORT_RATE");
    // Text that is no number reads as 0 and is raised to 1, which keeps the period finite. At the
    // default 200 a second the 10,000 reports take about 50 seconds.
    const double rate = rateText ? std::max(1.0, std::atof(rateText)) : 200.0;
    const std::size_t count = 10000;
    const auto reports = strokeReports(count);
    const UsbDeviceId board = 1;
    for (auto _ : state) {
        std::vector<Steady::time_point> sent;
        std::vector<Steady::time_point> arrived;
        // Room for all the times is reserved up front, so that no reallocation shows up as
        // lateness.
        sent.reserve(count);
        arrived.reserve(count);
        RecordingSink sink;
        sink.times = &arrived;
        FakeClock clock;
        auto backend = std::make_unique<test::FakeUsbBoard>();
        // The reference is taken before the pointer is moved into the service; the board itself
        // stays where it is on the heap.
        test::FakeUsbBoard& fake = *backend;
        fake.attach(board);
        Q9HardwareService service({std::move(backend), &sink, &clock,
                                   [] {
                                       return Rect{0, 0, 1920, 1080};
                                   },
                                   [] { return false; }});
        if (!service.listenQ9()) {
            state.SkipWithError("the fake board was not taken");
            return;
        }
        while (!service.deviceManager().readingReports()) QCoreApplication::processEvents();

        std::size_t deepest = 0;
        const auto start = Steady::now();
        const auto period = std::chrono::duration<double>(1.0 / rate);
        for (std::size_t i = 0; i < count; ++i) {
            // Each due time is counted from the start and not from the last send, so one late send
            // does not shift the rest: at 200 a second report 200 is due at exactly 1 second.
            const auto due =
                start + std::chrono::duration_cast<Steady::duration>(period * double(i));
            // Events are handled only while there is time to spare. When a send is overdue the
            // loop is skipped, and reports left undelivered show up as a deeper queue.
            while (Steady::now() < due) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            sent.push_back(Steady::now());
            fake.sendReport(board, reports[i]);
            deepest = std::max(deepest, fake.pendingReports());
        }
        while (fake.pendingReports() > 0) QCoreApplication::processEvents();

        // The hover posts nothing; every later report posts one event.
        std::vector<double> lateMs;
        // Pairs arrived[0] with sent[1], arrived[1] with sent[2] and so on. This holds only while
        // each later report posts exactly one event, in order.
        for (std::size_t i = 0; i < arrived.size() && i + 1 < sent.size(); ++i)
            lateMs.push_back(
                std::chrono::duration<double, std::milli>(arrived[i] - sent[i + 1]).count());
        std::sort(lateMs.begin(), lateMs.end());
        // Picks from the sorted times by rank, held to the last index: with 9,999 of them, 0.5
        // gives index 4999 and 0.99 gives index 9899.
        const auto at = [&](double q) {
            return lateMs.empty() ? 0.0
                                  : lateMs[std::min(lateMs.size() - 1,
                                                    std::size_t(q * double(lateMs.size())))];
        };
        state.counters["reports_per_s"] = rate;
        state.counters["events"] = double(sink.count);
        state.counters["deepest_queue"] = double(deepest);
        state.counters["late_median_ms"] = at(0.5);
        state.counters["late_p99_ms"] = at(0.99);
        state.counters["late_max_ms"] = lateMs.empty() ? 0.0 : lateMs.back();
        state.counters["backlog"] = deepest > 2 ? 1 : 0;
    }
}
BENCHMARK(Q9ReplayAtBoardRate)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
