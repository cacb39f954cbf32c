zorvi_unit_test(NAME mainwindow_tests SOURCES
  main_layout_test.cpp menu_model_test.cpp auto_away_test.cpp system_messages_test.cpp main_commands_test.cpp)
# The window's arithmetic and menus in the Windows build of the core, under Wine.
zorvi_win32_test(NAME win32_mainwindow_tests SOURCES main_layout_test.cpp menu_model_test.cpp)
