# Text, colour and date categories, and the program's string tables.
target_sources(sx_foundation PRIVATE
    Extension/Array+Additions.cpp
    Extension/Color+HexString.cpp
    Extension/Date+Format.cpp
    Extension/String+Additions.cpp
    Extension/String+ComposedCharacters.cpp
    Extension/String+Conversions.cpp
    Extension/StringsBundle.cpp
    Extension/StringsTable.cpp
    Extension/Url+Additions.cpp
    Extension/UserDefaults+PreferredLanguages.cpp)
target_link_libraries(sx_foundation PUBLIC PkgConfig::ICU)

# Every table under resources/strings/<language>.lproj/ is compiled in and
# read as ":/strings/<language>.lproj/<table>.strings".
file(GLOB sx_string_tables CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/resources/strings/*.lproj/*.strings")
qt_add_resources(sx_foundation sx_strings
    PREFIX "/strings"
    BASE "${PROJECT_SOURCE_DIR}/resources/strings"
    FILES ${sx_string_tables})
