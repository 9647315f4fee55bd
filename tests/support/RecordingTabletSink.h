#pragma once
// A tablet event sink that keeps every record and every display union it was
// told of, in order: what tablet tests assert.

#include "platform/input/TabletEventSink.h"

#include <vector>

namespace sx::test {

class RecordingTabletSink final : public TabletEventSink {
public:
    void post(const TabletEvent& event) override { events.push_back(event); }
    void displaysChanged(const DisplayBounds& displayUnion) override {
        unions.push_back(displayUnion);
    }
    std::vector<int32_t> types() const {
        std::vector<int32_t> out;
        for (const TabletEvent& e : events) out.push_back(e.type);
        return out;
    }

    std::vector<TabletEvent> events;
    std::vector<DisplayBounds> unions;
};

}  // namespace sx::test
