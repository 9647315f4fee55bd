/*
 * An address is checked for https and a host, then handed to one replaceable opener kept in a
 * function-local static; both ways to fail are logged without the query and come back as false.
 */
#include "app/shell/MainToolbarViewModel/UrlOpener.h"

#include <QDesktopServices>
#include <QtGlobal>

namespace sx {
namespace {

std::shared_ptr<UrlOpener>& sharedSlot() {
    static std::shared_ptr<UrlOpener> opener = std::make_shared<DesktopUrlOpener>();
    return opener;
}

}  // namespace

UrlOpener& UrlOpener::shared() {
    return *sharedSlot();
}

void UrlOpener::setSharedForTesting(std::shared_ptr<UrlOpener> opener) {
    // A null argument puts a fresh desktop opener in the slot, so shared() can dereference it
    // without a test.
    sharedSlot() = opener ? std::move(opener) : std::make_shared<DesktopUrlOpener>();
}

bool DesktopUrlOpener::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

QString urlForLog(const QUrl& url) {
    // A user name or password in the address is dropped as well, so neither reaches a log line.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

bool isOpenableUrl(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool openSecureUrl(const QUrl& url) {
    if (!isOpenableUrl(url)) {
        qWarning("Refused to open a page that is not an https address: \"%s\"",
                 qUtf8Printable(urlForLog(url)));
        return false;
    }
    if (!UrlOpener::shared().openUrl(url)) {
        qWarning("The browser did not take the page \"%s\"", qUtf8Printable(urlForLog(url)));
        return false;
    }
    return true;
}

}  // namespace sx
