# Notifications: the toast rules and the smiley table are portable; the
# toast windows and the smiley picker are window code.
zorvi_core(toast_slots.cpp smileys.cpp)
zorvi_windows(toast.cpp smiley_picker.cpp)
