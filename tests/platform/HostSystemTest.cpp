// The kernel's own account of itself, checked against Qt's reading of it.

#include "platform/HostSystem.h"

#include <gtest/gtest.h>

#include <QString>
#include <QSysInfo>

namespace sx {
namespace {

TEST(HostSystem, KernelReleaseAndArchitecture) {
    EXPECT_EQ(HostSystem::kernelRelease(), QSysInfo::kernelVersion().toStdString());
    EXPECT_FALSE(HostSystem::machineArchitecture().empty());
}

}  // namespace
}  // namespace sx
