# Settings domains, atomic file writes and secret stores.

target_sources(sx_platform_core PRIVATE
    AtomicFile.cpp
    SecretStore.cpp
    SettingsDomain.cpp)

# The keyring-backed store: only targets that keep secrets link it.
sx_library(sx_platform_secrets
    SOURCES
        KeychainSecretStore.cpp
    LIBS sx_platform_core Qt6Keychain::Qt6Keychain Qt6::DBus)
