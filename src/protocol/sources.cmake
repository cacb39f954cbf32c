# The line protocol, the pending requests, the senders, the session and the
# dispatcher: all portable core.
file(GLOB ZORVI_PROTOCOL_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
zorvi_core(${ZORVI_PROTOCOL_FILES})
