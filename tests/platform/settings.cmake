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
