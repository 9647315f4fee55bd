# The room's hub connection.
target_sources(sx_cloudboard PRIVATE
    SignalRWrapper/SignalRWrapper.cpp
    SignalRWrapper/SignalRWrapper.h)
target_link_libraries(sx_cloudboard PUBLIC sx_platform_hub)
