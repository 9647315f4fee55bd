#include "app/shell/MainWindowCoordinator/ModalRunner.h"

#include <QEventLoop>
#include <QtGlobal>

#include <algorithm>

#include "platform/MainLoop.h"

namespace sx {

ModalRunner::~ModalRunner() {
    // A runner goes only after its runs unwound; a frame left on the stack
    // would point into freed memory.
    Q_ASSERT(sessions_.empty());
}

ModalRunner& ModalRunner::shared() {
    static ModalRunner runner;
    return runner;
}

ModalRunner::Session* ModalRunner::running() const {
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        if (!(*it)->ended) return *it;
    }
    return nullptr;
}

void ModalRunner::end(Session& session, int64_t code) {
    if (session.ended) return;
    session.ended = true;
    session.code = code;
    if (session.loop) session.loop->exit(0);
    session.window->endModalWindow();
}

int64_t ModalRunner::runModal(ModalWindow& window) {
    Q_ASSERT(isMainThread());
    // The running loop ends before the next one starts: the new loop turns
    // in the old one's call frame, but the old one is already told to exit
    // and returns as soon as the new run unwinds.
    if (Session* current = running()) end(*current, kModalResponseAbort);

    Session session;
    session.window = &window;
    sessions_.push_back(&session);
    window.showModalWindow();
    if (!session.ended) {
        QEventLoop loop;
        session.loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        session.loop = nullptr;
        // The application quitting ends the loop without a stop.
        if (!session.ended) end(session, kModalResponseAbort);
    }
    sessions_.erase(std::find(sessions_.begin(), sessions_.end(), &session));
    return session.code;
}

bool ModalRunner::stopModal(int64_t code) {
    Q_ASSERT(isMainThread());
    Session* current = running();
    if (!current) return false;
    end(*current, code);
    return true;
}

bool ModalRunner::stopModal(const ModalWindow& window, int64_t code) {
    Q_ASSERT(isMainThread());
    Session* current = running();
    if (!current || current->window != &window) return false;
    end(*current, code);
    return true;
}

void ModalRunner::stopAll(int64_t code) {
    Q_ASSERT(isMainThread());
    while (Session* current = running()) end(*current, code);
}

const ModalWindow* ModalRunner::runningWindow() const {
    Session* current = running();
    return current ? current->window : nullptr;
}

int ModalRunner::runningLoops() const {
    return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(), [](Session* s) {
        return s->loop != nullptr && !s->ended;
    }));
}

}  // namespace sx
