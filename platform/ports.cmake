# The message port between the suite's programs: Unix-domain sockets in the
# user's runtime folder, with its framing, and the XML property lists
# our programs hand each other over it. Qt Core only.
target_sources(sx_platform_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LocalMessageChannel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LocalMessagePort.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageFrame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlPropertyList.cpp)
