#pragma once
// Collects every line logged at any level while it lives, from any thread,
// so that a test can show what never reaches a log (tokens, queries). One
// at a time; WarningCapture is the tool for failures that must be reported.

#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

namespace sx::test {

class AllLogLines {
public:
    AllLogLines() {
        current() = this;
        previous_ =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                if (AllLogLines* log = current()) {
                    std::lock_guard lock(log->mutex_);
                    log->lines_.push_back(text.toStdString());
                }
            });
    }
    ~AllLogLines() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    AllLogLines(const AllLogLines&) = delete;
    AllLogLines& operator=(const AllLogLines&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& text) const {
        for (const auto& line : lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    static AllLogLines*& current() {
        static AllLogLines* instance = nullptr;
        return instance;
    }
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace sx::test
