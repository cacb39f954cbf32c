# The main window: its geometry, menus, auto-away, system messages and the
# commands without windows are portable; the window itself is window code.
zorvi_core(main_layout.cpp menu_model.cpp auto_away.cpp system_messages.cpp main_commands.cpp)
zorvi_windows(main_window.cpp)
