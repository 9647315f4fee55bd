/*
 * Writes synchronously, then posts the outcome, captured by value with the completion, so
 * reporting needs neither store nor caller's arguments.
 */
#include "platform/SecretStore.h"

#include "platform/MainLoop.h"

namespace sx {

void SecretStore::writeLater(const std::string& key, const std::string& secret,
                             WriteCompletion done) {
    Error error;
    const bool stored = write(key, secret, &error);
    runLater([stored, error = std::move(error), done = std::move(done)] {
        if (done) done(stored, error);
    });
}

}  // namespace sx
