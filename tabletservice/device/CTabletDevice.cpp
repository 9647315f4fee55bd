#include "tabletservice/device/CTabletDevice.h"

#include "tabletservice/device/TabletMapping.h"
#include "tabletservice/hotcells/CHotCell.h"

CTabletDevice::CTabletDevice(sx::UsbDeviceId service, uint16_t deviceID,
                             const TabletDisplays* displayList)
    : ioService(service), DeviceID(deviceID), displays(displayList) {
    if (displays) mappingRect = displays->displayUnion;
}

// The cells go in the reverse order of the lists, as they were made.
CTabletDevice::~CTabletDevice() {
    for (HotCellList* list : {&Buttons, &Scroller, &Switches, &Bottom, &Right, &Left, &Top})
        list->clear();
}
