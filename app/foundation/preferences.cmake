# The preference store: the typed settings domain and every setting of the program.
target_sources(sx_foundation PRIVATE
    BuildSettings.h
    PreferenceController.cpp
    PreferenceHotkeys.cpp
    PreferenceKeys.h
    PreferenceSecrets.cpp
    PreferenceSecrets.h
    VXSettingsController/VXSettingsController.cpp)
target_link_libraries(sx_foundation PUBLIC sx_platform_secrets)

# Values of the build (see BuildSettings.h for what each one is). Left empty,
# the default written in BuildSettings.h holds; a value given here replaces it
# for the library and everything that links it, so all agree.
set(SX_CLOUDBOARD_SERVER_URL "" CACHE STRING "Cloud-board server base address (https)")
set(SX_LEAFNIB_URL_FORMAT "" CACHE STRING "Leafnib page address, ending in /%@/leafnib (https)")
set(SX_ANALYTICS_SERVER_URL "" CACHE STRING "Usage analytics server address (https)")
set(SX_ACCOUNT_TOKEN_PLACEHOLDER "" CACHE STRING "Account token placeholder, four lower-case letters")
foreach(language EN TCH JP SCH)
    set(SX_POSTIT_GUIDE_URL_${language} "" CACHE STRING "Post-it note help article, ${language} (https)")
endforeach()
foreach(setting SX_CLOUDBOARD_SERVER_URL SX_LEAFNIB_URL_FORMAT SX_ANALYTICS_SERVER_URL
                SX_ACCOUNT_TOKEN_PLACEHOLDER SX_POSTIT_GUIDE_URL_EN SX_POSTIT_GUIDE_URL_TCH
                SX_POSTIT_GUIDE_URL_JP SX_POSTIT_GUIDE_URL_SCH)
    if(NOT "${${setting}}" STREQUAL "")
        # BuildSettings.h checks the form at compile time; here only what would
        # break the definition itself is refused.
        if("${${setting}}" MATCHES "[\"\\\\\n]")
            message(FATAL_ERROR "${setting} must not hold quotes, backslashes or line breaks")
        endif()
        target_compile_definitions(sx_foundation PUBLIC "${setting}=\"${${setting}}\"")
    endif()
endforeach()
