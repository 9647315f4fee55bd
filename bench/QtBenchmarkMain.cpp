// The main of the Google Benchmark programs that paint: a QApplication
// (offscreen unless QT_QPA_PLATFORM says otherwise) around the benchmarks.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "platform/MemoryReuse.h"

int main(int argc, char** argv) {
    // As the program does, so that the figures are the program's.
    sx::keepLargeBlocksForReuse();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
