# The window coordinator, its modal runner and the factories through which
# the subsystems hand it their windows, in the shell's program library.
target_sources(sx_shell PRIVATE
    MainWindowCoordinator/CoordinatorWindowFactories.cpp
    MainWindowCoordinator/MainWindowCoordinator.cpp
    MainWindowCoordinator/ModalRunner.cpp)
