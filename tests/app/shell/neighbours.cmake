# The stand-ins for the capture, note and cloud-board services.
sx_test(test_shell_neighbours
    SOURCES NeighbourServicesTest.cpp
    LIBS sx_shell
    TIMEOUT 60)
