#pragma once
// What the updater tells its delegate. Every call arrives on the main thread;
// each method does nothing unless overridden.

#include <string>

namespace sx {

class VXUpdateProcDelegate {
public:
    virtual ~VXUpdateProcDelegate() = default;

    // A package newer than the product is in the save folder and its detached
    // signature has verified; `packagePath` names it.
    virtual void UpdateFileReady(const std::string& packagePath) { (void)packagePath; }
    // The update window closed with Update. The delegate installs
    // (VXUpdateProc::installVerifiedPackage) before the program quits.
    virtual void windowClosedUpdateAction() {}
    // The update window closed with Cancel or its close box.
    virtual void windowClosedCancelAction() {}
};

}  // namespace sx
