# The toolbar's content: its layout, button states, popup menus on hover and
# the settings menu (program library; the commands arrive through a handler),
# and the commands themselves.
target_sources(sx_shell PRIVATE
    MainToolbarViewController/MainToolbarButton.cpp
    MainToolbarViewController/MainToolbarCommands.cpp
    MainToolbarViewController/MainToolbarCommands+Boards.cpp
    MainToolbarViewController/MainToolbarCommands+Notes.cpp
    MainToolbarViewController/MainToolbarCommands+Q9.cpp
    MainToolbarViewController/MainToolbarView.cpp
    MainToolbarViewController/MainToolbarViewController.cpp
    MainToolbarViewController/MainToolbarViewController+Q9.cpp)
