# The tablet settings: the default layout from a tablet's parameters, the
# settings dictionary and its validation, the device information, and the
# load and save of the per-model entries.
target_sources(sx_tablet_service PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/settings/PropertyListValues.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings/PropertyListValues.h
    ${CMAKE_CURRENT_LIST_DIR}/settings/TabletSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings/TabletSettings.h
    ${CMAKE_CURRENT_LIST_DIR}/settings/TabletSettingsStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings/TabletSettingsStore.h)
