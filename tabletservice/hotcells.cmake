# Hot cells and the actions they run: the cell model, the hit test, running a
# cell and the settings form of cells and actions.
target_sources(sx_tablet_service PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/hotcells/CAction.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hotcells/CAction.h
    ${CMAKE_CURRENT_LIST_DIR}/hotcells/CHotCell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hotcells/CHotCell.h
    ${CMAKE_CURRENT_LIST_DIR}/hotcells/CellsAndSettingsDelegate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hotcells/CellsAndSettingsDelegate.h
    ${CMAKE_CURRENT_LIST_DIR}/hotcells/HotCellHost.h
    ${CMAKE_CURRENT_LIST_DIR}/hotcells/ServiceCellHost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hotcells/ServiceCellHost.h)
