/*
 * Answers each alert from the front of the script queue and keeps counts for the test to read
 * afterwards.
 */
#include "tests/support/ScriptedAlertPresenter.h"

#include <algorithm>

namespace sx {

std::vector<std::string> ScriptedAlertPresenter::shownMessages() const {
    std::vector<std::string> texts;
    for (const AlertDescription& alert : shown_) texts.push_back(alert.messageText);
    return texts;
}

int64_t ScriptedAlertPresenter::runModal(const AlertDescription& alert) {
    shown_.push_back(alert);
    // If whileShown brings up a second alert, open_ goes 1, 2, 1, 0 and maxOpen_ keeps the 2.
    ++open_;
    maxOpen_ = std::max(maxOpen_, open_);

    Answer answer;
    if (answers_.empty()) {
        ++unscripted_;
    } else {
        // Taken off before whileShown runs, so a nested alert gets the next answer.
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    if (answer.whileShown) answer.whileShown(alert);

    int64_t response = kAlertFirstButtonReturn;
    if (const auto* code = std::get_if<int64_t>(&answer.press)) {
        response = *code;
    } else if (auto byKey = alert.responseForKey(std::get<AlertKey>(answer.press))) {
        response = *byKey;
    } else {
        ++keyNotAnswered_;
    }
    --open_;
    return response;
}

}  // namespace sx
