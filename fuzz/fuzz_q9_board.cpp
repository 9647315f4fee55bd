// The writing board's bytes: its 12-byte input reports and its string
// descriptors. The first byte picks the decoder, the rest is what the board
// sent. Nothing may crash or read past the input, and whatever is accepted
// must be what the board's format allows.

#include <QtGlobal>

#include <cstdlib>
#include <span>
#include <variant>

#include "app/shell/Q9HardwareService/Q9BoardReport.h"
#include "app/shell/Q9HardwareService/TabletParameters.h"

namespace {
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool silenced = (qInstallMessageHandler(quiet), true);
    (void)silenced;
    if (size == 0) return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            const auto report = sx::Q9BoardReport::decode(bytes);
            if (!report) break;
            if (bytes.size() != sx::kQ9ReportLength || bytes[0] != sx::kQ9ReportId) std::abort();
            if (std::holds_alternative<sx::Q9KeyReport>(report->content) &&
                bytes[1] != sx::kQ9KeyStatus)
                std::abort();
            break;
        }
        case 1: {
            const auto tablet = sx::parseTabletDescriptor(bytes);
            if (!tablet) break;
            if (bytes.size() < 14 || bytes[0] < 14 || bytes[0] > bytes.size()) std::abort();
            if (tablet->hid_maxX <= 0 || tablet->hid_maxX > 0xFFFFFF) std::abort();
            break;
        }
        default: {
            const auto text = sx::parseTabletText(bytes);
            if (text && (bytes.size() < 2 || bytes[0] > bytes.size())) std::abort();
            break;
        }
    }
    return 0;
}
