# Tool tables, sticky-note stroke JSON, PNG description carrier, text
# encryption and the data category.
sx_test(test_foundation_tools
    SOURCES
        DataAES256Test.cpp
        ImageMetadataTest.cpp
        SXToolControllerTest.cpp
    LIBS sx_foundation)
