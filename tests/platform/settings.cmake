sx_test(test_platform_settings
    SOURCES
        AtomicFileTest.cpp
        SettingsDomainTest.cpp
        SecretStoreTest.cpp
    LIBS sx_platform_core)

sx_test(test_platform_keychain
    SOURCES
        KeychainSecretStoreTest.cpp
    LIBS sx_platform_secrets
    KEYRING)
target_compile_definitions(test_platform_keychain PRIVATE
    SX_STALLED_SECRET_SERVICE="$<TARGET_FILE:sx_stalled_secret_service>")
add_dependencies(test_platform_keychain sx_stalled_secret_service)
