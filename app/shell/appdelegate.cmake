# The program's delegate (status item, display changes, manual, updater),
# and its place among the user's programs: one instance per user, the
# scribbix URL that asks it to join a cloud-board room, and what installing
# puts on the system so that the desktop hands such URLs to us.
target_sources(sx_shell PRIVATE
    AppDelegate/AppDelegate.cpp
    AppDelegate/ScribbixUrl.cpp
    AppDelegate/ScribbixUrlHandler.cpp
    AppDelegate/SingleInstance.cpp)

# The version the updater compares the feed's against.
set_source_files_properties(AppDelegate/AppDelegate.cpp PROPERTIES
    COMPILE_DEFINITIONS "SX_PROGRAM_VERSION=\"${PROJECT_VERSION}\"")

include(GNUInstallDirs)
install(TARGETS Scribbix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The entry names us as the handler of x-scheme-handler/scribbix.
install(FILES ${PROJECT_SOURCE_DIR}/resources/scribbix.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${size}/scribbix.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
