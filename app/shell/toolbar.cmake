# The floating toolbar's window: where it sits, its snap to the screen's
# edges, its start-up and quitting (program library).
target_sources(sx_shell PRIVATE
    MainToolbarWindowController/MainToolbarWindowViewModel.cpp)
