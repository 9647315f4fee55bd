// Tabsweep: removes the tablet driver after the user confirms. Its status
// says how it went: 0 nothing to do or all removed, 1 a partial removal,
// 2 nothing removed for want of its helper.

#include <QApplication>

#include "tabletapps/tabsweep/StylorantUninstallAppDelegate.h"
#include "tabletapps/tabsweep/TabsweepDesktop.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName("Tabsweep");
    sx::MessageBoxUi ui;
    sx::DesktopSystem system;
    sx::StylorantUninstallAppDelegate delegate(ui, system);
    const auto result = delegate.applicationDidFinishLaunching();
    using Outcome = sx::StylorantUninstallAppDelegate::Result::Outcome;
    switch (result.outcome) {
        case Outcome::Declined:
        case Outcome::NotAuthorized:
        case Outcome::Removed:
            return 0;
        case Outcome::Partial:
            return 1;
        case Outcome::HelperMissing:
        case Outcome::HelperFailed:
            return 2;
    }
    return 2;
}
