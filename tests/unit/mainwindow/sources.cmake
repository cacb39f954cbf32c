zorvi_unit_test(NAME mainwindow_tests SOURCES
  main_layout_test.cpp menu_model_test.cpp auto_away_test.cpp system_messages_test.cpp main_commands_test.cpp)
