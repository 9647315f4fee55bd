#pragma once
// Opens a web page in the user's browser. The toolbar's help, support and
// Leafnib pages go through the shared opener, so tests put a recorder in
// place of the browser.
//
// Only https addresses are opened: anything else is refused with a warning
// that names the scheme and host, never the query. Main thread only.

#include <QUrl>

#include <memory>

namespace sx {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the system took the address (not that a page loaded).
    virtual bool openUrl(const QUrl& url) = 0;

    // The opener in force: the desktop's browser unless a test set another.
    static UrlOpener& shared();
    // Null goes back to the desktop's browser.
    static void setSharedForTesting(std::shared_ptr<UrlOpener> opener);
};

// Hands the address to the desktop (QDesktopServices).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};

// The address without its query and fragment, for log lines.
QString urlForLog(const QUrl& url);

// The https check every opened address passes: scheme https and a host.
bool isOpenableUrl(const QUrl& url);

// Opens the address through the shared opener when it passes the https
// check; a refused or failed opening is logged (query left out) and
// answered false.
bool openSecureUrl(const QUrl& url);

}  // namespace sx
