#pragma once
// The system's cameras as a list a test sets; plugging and unplugging is a
// new list and a call of the change callback, as the system's would make.

#include <functional>
#include <vector>

#include "platform/cameras/VideoInputs.h"

namespace sx::test {

class FakeVideoInputs : public VideoInputs {
public:
    std::vector<VideoInput> list;
    std::function<void()> onChange;

    std::vector<VideoInput> inputs() const override { return list; }
    void setOnChange(std::function<void()> callback) override { onChange = std::move(callback); }

    void replug(std::vector<VideoInput> cameras) {
        list = std::move(cameras);
        if (onChange) onChange();
    }
};

}  // namespace sx::test
