# The server's API: the REST base, the value objects and error texts, the
# blocking request controller and the request queue.
target_sources(sx_cloudboard PRIVATE
    VXRestClient/VXRestClient.cpp
    VXRestClient/VXRestClient.h
    VXRestClient/VXRestObject.cpp
    VXRestClient/VXRestObject.h
    SXRestClient/Error+CloudBoard.cpp
    SXRestClient/Error+CloudBoard.h
    SXRestClient/SXRestClient.cpp
    SXRestClient/SXRestClient.h
    SXRestClient/SXRestValueObjects.cpp
    SXRestClient/SXRestValueObjects.h
    SXRestClientController/SXRestClientController.cpp
    SXRestClientController/SXRestClientController.h
    SXRestDataController/SXRestDataController.cpp
    SXRestDataController/SXRestDataController.h)
target_link_libraries(sx_cloudboard PUBLIC sx_platform_http nlohmann_json::nlohmann_json)
