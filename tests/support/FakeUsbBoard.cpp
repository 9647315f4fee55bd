/*
 * Moves devices through three sets: attached by the test, then opened and claimed by the receiver,
 * each step requiring the one before. Requests from the receiver are logged and decided at once
 * against these sets and the device's faults, while arrivals, removals, descriptor answers and
 * input reports go through later() and run on the main loop. Events are queued only after a
 * successful start(); devices attached earlier are returned in its result instead.
 */
#include "tests/support/FakeUsbBoard.h"

#include "platform/MainLoop.h"

#include <QtGlobal>

#include <charconv>

namespace sx::test {

void FakeUsbBoard::later(std::function<void()> fn) {
    // The closure holds alive_ weakly, so work still queued when the board is destroyed finds it
    // expired and never touches the dead object.
    runLater([alive = std::weak_ptr(alive_), fn = std::move(fn)] {
        if (alive.lock()) fn();
    });
}

void FakeUsbBoard::attach(UsbDeviceId id, UsbIdentity identity, Faults faults) {
    attached_[id] = {identity, std::move(faults)};
    if (started_)
        later([this, id] {
            if (events_.arrived) events_.arrived(id);
        });
}

void FakeUsbBoard::detach(UsbDeviceId id) {
    // The sets are cleared at once but the removal is announced later, so in between the receiver
    // may still use the id: query, open and claim then fail, and reports already queued are
    // dropped.
    attached_.erase(id);
    opened_.erase(id);
    claimed_.erase(id);
    if (started_)
        later([this, id] {
            if (events_.removed) events_.removed(id);
        });
}

void FakeUsbBoard::setDescriptor(uint8_t index, std::vector<uint8_t> bytes) {
    descriptors_[index] = std::move(bytes);
}

void FakeUsbBoard::holdAnswers(bool hold) {
    holdAnswers_ = hold;
    if (hold) return;
    // Each answer goes through later() rather than being called here, so none runs inside
    // holdAnswers and they keep the order of their requests.
    for (auto& answer : heldAnswers_) later(std::move(answer));
    heldAnswers_.clear();
}

void FakeUsbBoard::sendReport(UsbDeviceId id, std::vector<uint8_t> bytes) {
    ++pending_;
    later([this, id, bytes = std::move(bytes)] {
        // Counted down even when the report is then dropped, so pendingReports() returns to zero
        // once the loop has run. The claim is tested at delivery, not at sending: a report sent
        // before claim() still arrives if the device is claimed by then.
        --pending_;
        if (claimed_.count(id) && events_.report) events_.report(id, bytes);
    });
}

void FakeUsbBoard::sendReports(UsbDeviceId id, const std::vector<std::vector<uint8_t>>& reports) {
    for (const auto& r : reports) sendReport(id, r);
}

// A line is taken whole or not at all: "0a ff" gives {0x0a, 0xff}, while "02 100" is refused
// because 0x100 does not fit a byte, and so is "0aff", which reads as one number. A refused line
// is warned about and parsing goes on with the next.
std::vector<std::vector<uint8_t>> FakeUsbBoard::parseRecording(std::string_view text) {
    std::vector<std::vector<uint8_t>> reports;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline the rest was the last line, and emptying text ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        std::vector<uint8_t> report;
        const char* p = line.data();
        const char* last = line.data() + line.size();
        while (p < last) {
            while (p < last && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
            // Reached after trailing blanks, including the carriage return of a CRLF line ending.
            if (p == last) break;
            unsigned value = 0;
            const auto [next, ec] = std::from_chars(p, last, value, 16);
            if (ec != std::errc{} || value > 0xff) {
                qWarning("fake USB board: recorded line refused: %.*s", int(line.size()),
                         line.data());
                // Drops the bytes already read, so the emptiness test below discards the whole
                // line.
                report.clear();
                break;
            }
            report.push_back(uint8_t(value));
            p = next;
        }
        if (!report.empty()) reports.push_back(std::move(report));
    }
    return reports;
}

std::vector<uint8_t> FakeUsbBoard::descriptorRequests() const {
    std::vector<uint8_t> indexes;
    for (const std::string& call : calls_) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. From "descriptor 1 200" the text after the last space gives 200; the device
        // id is ignored, so requests to different devices are mixed.
        if (call.rfind("descriptor ", 0) == 0)
            indexes.push_back(uint8_t(std::stoi(call.substr(call.rfind(' ') + 1))));
    }
    return indexes;
}

UsbHidBoardBackend::Started FakeUsbBoard::start(uint16_t vendor, uint16_t product,
                                                UsbBoardEvents events) {
    Started started;
    // A refused start leaves started_ false and does not keep the events, so later attaches and
    // detaches announce nothing.
    if (!startFailure_.empty()) {
        started.failure.error = startFailure_;
        return started;
    }
    started_ = true;
    events_ = std::move(events);
    // Like a hot-plug filter: only the watched identity is announced, but a
    // device that cannot be queried is announced anyway.
    for (const auto& [id, device] : attached_) {
        if (device.faults.query ||
            (device.identity.vendor == vendor && device.identity.product == product))
            started.present.push_back(id);
    }
    return started;
}

UsbFailure FakeUsbBoard::query(UsbDeviceId id, UsbIdentity& identity) {
    calls_.push_back("query " + std::to_string(id));
    const auto it = attached_.find(id);
    if (it == attached_.end()) return {"the device is no longer attached"};
    if (it->second.faults.query) return {"the device's descriptor cannot be read (IO)"};
    identity = it->second.identity;
    return {};
}

UsbFailure FakeUsbBoard::open(UsbDeviceId id) {
    calls_.push_back("open " + std::to_string(id));
    const auto it = attached_.find(id);
    if (it == attached_.end()) return {"the device is no longer attached"};
    if (it->second.faults.open) return {"the device node cannot be opened (ACCESS)"};
    opened_.insert(id);
    return {};
}

UsbFailure FakeUsbBoard::claim(UsbDeviceId id) {
    calls_.push_back("claim " + std::to_string(id));
    const auto it = attached_.find(id);
    if (it == attached_.end() || !opened_.count(id)) return {"the device is not open"};
    if (it->second.faults.claim) return {"interface 0 cannot be claimed (BUSY)"};
    claimed_.insert(id);
    return {};
}

void FakeUsbBoard::requestStringDescriptor(UsbDeviceId id, uint8_t index, DescriptorAnswer answer) {
    calls_.push_back("descriptor " + std::to_string(id) + " " + std::to_string(index));
    const auto it = attached_.find(id);
    UsbFailure failure;
    std::vector<uint8_t> bytes;
    // The outcome is settled now and captured by value, so an answer held back through a close or
    // detach still delivers what was true when it was requested.
    if (it == attached_.end() || !opened_.count(id)) {
        failure.error = "the device is not open";
    } else if (it->second.faults.descriptors.count(index)) {
        failure.error = "the string descriptor request failed: stalled";
    } else if (const auto d = descriptors_.find(index); d != descriptors_.end()) {
        bytes = d->second;
    } else {
        bytes.assign(kUsbStringDescriptorLength, 0);
    }
    auto deliver = [answer = std::move(answer), failure, bytes] {
        if (answer) answer(failure, bytes);
    };
    if (holdAnswers_)
        heldAnswers_.push_back(std::move(deliver));
    else
        later(std::move(deliver));
}

void FakeUsbBoard::close(UsbDeviceId id) {
    calls_.push_back("close " + std::to_string(id));
    // The device stays attached, so it can be opened and claimed again; closing one that is not
    // open is only logged.
    opened_.erase(id);
    claimed_.erase(id);
}

}  // namespace sx::test
