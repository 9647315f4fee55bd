# The window coordinator in the shell's program library. The windows'
# interfaces, their factories and the modal runner lie in the widget
# library, so that every subsystem's windows implement them directly and
# the coordinator alone decides which to open.
target_sources(sx_shell_widgets PRIVATE
    MainWindowCoordinator/CoordinatorWindowFactories.cpp
    MainWindowCoordinator/ModalRunner.cpp)
target_sources(sx_shell PRIVATE
    MainWindowCoordinator/MainWindowCoordinator.cpp)
