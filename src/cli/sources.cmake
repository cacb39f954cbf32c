# The command-line client and its implementations of the window seam
# (seam_*.cpp: each prints or ignores what a window would show).
file(GLOB ZORVI_CLI_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
zorvi_cli(${ZORVI_CLI_FILES})
