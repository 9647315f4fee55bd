#pragma once
// A presenter for tests: records every alert it is given and answers each
// from a script, without a dialog or a person.

#include <deque>
#include <functional>
#include <variant>
#include <vector>

#include "app/shell/AlertController/AlertPresenter.h"

namespace sx {

class ScriptedAlertPresenter final : public AlertPresenter {
public:
    // One scripted answer: a button by its answer code (kAlertUnanswered
    // for an alert the program's end cut short), or the key the user
    // presses (a key no button carries leaves the alert up, which the script
    // reports as keyNotAnswered and answers with the first button).
    // whileShown runs while the alert is up, before it is answered: what the
    // user's clicks in the alert would do, or other code running meanwhile.
    struct Answer {
        std::variant<int64_t, AlertKey> press = kAlertFirstButtonReturn;
        std::function<void(const AlertDescription&)> whileShown;
    };

    void script(Answer answer) { answers_.push_back(std::move(answer)); }
    void scriptResponse(int64_t response) { script({response, {}}); }
    void scriptKey(AlertKey key) { script({key, {}}); }

    // Every alert run so far, in order.
    const std::vector<AlertDescription>& shown() const { return shown_; }
    std::vector<std::string> shownMessages() const;
    // The largest number of alerts that were up at the same time.
    int maxOpenAtOnce() const { return maxOpen_; }
    // Alerts answered by default because the script ran out.
    int unscripted() const { return unscripted_; }
    // Scripted keys that no button of their alert carried.
    int keyNotAnswered() const { return keyNotAnswered_; }

    int64_t runModal(const AlertDescription& alert) override;

private:
    std::deque<Answer> answers_;
    std::vector<AlertDescription> shown_;
    int open_ = 0;
    int maxOpen_ = 0;
    int unscripted_ = 0;
    int keyNotAnswered_ = 0;
};

}  // namespace sx
