# Tablet settings: the default layout by tablet size, validation of loaded and
# sent settings, the load order over a temporary root, atomic and failed
# saves, and the device information.
sx_test(test_tablet_settings
    SOURCES TabletSettingsTest.cpp
    LIBS sx_tablet_service
    TIMEOUT 60)
