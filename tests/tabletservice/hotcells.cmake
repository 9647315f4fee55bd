# Hot cells: code arithmetic, the hit test, running cells of each kind, each
# action with the launch and address refusals, and the settings form.
sx_test(test_tablet_hotcells
    SOURCES HotCellTest.cpp ServiceCellHostTest.cpp
    LIBS sx_tablet_service
    TIMEOUT 60)
