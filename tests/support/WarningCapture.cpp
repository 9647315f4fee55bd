/*
 * Routes Qt's log messages through handler(), which finds the living capture in gCapture, because
 * a Qt message handler is a plain function without an object. Stored lines are guarded by the
 * capture's mutex, since messages can come from any thread.
 */
#include "tests/support/WarningCapture.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cassert>

namespace sx::test {

// A friend of WarningCapture, through which the file-local handler reaches the private lines.
struct WarningCaptureAccess {
    static void add(WarningCapture& capture, std::string line) {
        std::lock_guard lock(capture.mutex_);
        capture.lines_.push_back(std::move(line));
    }
};

namespace {

std::atomic<WarningCapture*> gCapture{nullptr};
QtMessageHandler gPrevious = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    WarningCapture* capture = gCapture.load();
    if (capture && type != QtDebugMsg && type != QtInfoMsg) {
        WarningCaptureAccess::add(*capture, text.toStdString());
        // Captured lines stop here and don't reach the previous handler.
        return;
    }
    if (gPrevious) gPrevious(type, context, text);
}

}  // namespace

WarningCapture::WarningCapture() {
    WarningCapture* none = nullptr;
    // Succeeds only while gCapture is null, so a second capture can't replace the first.
    [[maybe_unused]] const bool first = gCapture.compare_exchange_strong(none, this);
    assert(first && "one WarningCapture at a time");
    gPrevious = qInstallMessageHandler(handler);
}

WarningCapture::~WarningCapture() {
    // Put the old handler back first, so that new messages go there before gCapture is cleared.
    qInstallMessageHandler(gPrevious);
    gCapture = nullptr;
}

std::vector<std::string> WarningCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

size_t WarningCapture::count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const std::string& line : lines_)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

void WarningCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

}  // namespace sx::test
