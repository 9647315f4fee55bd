// Tabsweep: removes the tablet driver after the user confirms.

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
    return result.outcome == Outcome::Partial ? 1 : 0;
}
