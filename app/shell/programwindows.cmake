# The windows of this build, handed to the coordinator at start-up.
target_sources(sx_shell PRIVATE
    ProgramWindowFactories/ProgramWindowFactories.cpp
    ProgramWindowFactories/ProgramVideoRecordSettingsCoordinator.cpp
    ProgramWindowFactories/ProgramVideoRecordSettingsCoordinator.h)
target_sources(sx_shell PRIVATE
    ProgramWindowFactories/ProgramVideoRecordPlayCoordinator.cpp
    ProgramWindowFactories/ProgramVideoRecordPlayCoordinator.h)
