#pragma once
// Collects the qWarning (and worse) lines logged while the object lives, from
// any thread, so that a test can show that a failure was reported. Lower
// messages pass on to the handler that was there before. One at a time.

#include <mutex>
#include <string>
#include <vector>

namespace sx::test {

class WarningCapture {
public:
    WarningCapture();
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    std::vector<std::string> lines() const;
    // How many lines hold `text`.
    size_t count(const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }
    void clear();

private:
    friend struct WarningCaptureAccess;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace sx::test
