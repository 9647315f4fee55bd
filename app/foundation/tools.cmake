# Tool tables, the sticky-note stroke JSON, the PNG description carrier and
# the text encryption with its data category.
target_sources(sx_foundation PRIVATE
    Extension/Data+AES256.cpp
    Extension/Image+ExifMetadata.cpp
    SXToolController/EncryptionKey.h
    SXToolController/SXToolController.cpp)
target_link_libraries(sx_foundation PUBLIC OpenSSL::Crypto nlohmann_json::nlohmann_json)

# The key phrase of the text encryption (see SXToolController/EncryptionKey.h).
# Left empty, the development default there holds. The Leafnib service and the
# cloud-board server must be given the same phrase.
set(SX_ENCRYPTION_KEY_PHRASE "" CACHE STRING "Key phrase of the text encryption, 18 ASCII characters")
mark_as_advanced(SX_ENCRYPTION_KEY_PHRASE)
if(NOT "${SX_ENCRYPTION_KEY_PHRASE}" STREQUAL "")
    # EncryptionKey.h checks the form at compile time; here only what would
    # break the definition itself is refused. The phrase is never echoed.
    if("${SX_ENCRYPTION_KEY_PHRASE}" MATCHES "[\"\\\\\n]")
        message(FATAL_ERROR "SX_ENCRYPTION_KEY_PHRASE must not hold quotes, backslashes or line breaks")
    endif()
    target_compile_definitions(sx_foundation PUBLIC
        "SX_ENCRYPTION_KEY_PHRASE=\"${SX_ENCRYPTION_KEY_PHRASE}\"")
endif()
