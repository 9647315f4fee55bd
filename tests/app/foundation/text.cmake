sx_test(test_foundation_text
    SOURCES
        ColorHexTest.cpp
        ComposedCharactersTest.cpp
        DateFormatTest.cpp
        LocalizationTest.cpp
        StringAdditionsTest.cpp
        StringConversionsTest.cpp
        UrlArrayLanguagesTest.cpp
    LIBS sx_foundation)
