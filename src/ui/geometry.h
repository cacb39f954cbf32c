// The pure arithmetic of the look: gradient bands, arrow glyphs, push-button
// colours and content placement, the dialog button re-flow, right-anchored
// rows, window centring and the tool button's mouse states. The windows
// paint and move what these compute; nothing here touches a window.
#pragma once

struct UiRect {
  int left, top, right, bottom;
};
struct UiColor {
  int red, green, blue;
};

// ---- Gradients -----------------------------------------------------------------------------
// Band height along a span: 1 up to 64 pixels, else 2 (horizontal gradients always 2).
int vertical_band_height(int span);
// Colour of the band starting at offset y of a span: start + (end - start) * y / span per channel.
UiColor gradient_color(UiColor start, UiColor end, int y, int span);
// The band that starts at offset y (a multiple of band_height): its rows [from, to), clipped to the span.
struct GradientBand {
  int from, to;
  UiColor color;
};
GradientBand gradient_band_at(UiColor start, UiColor end, int span, int band_height, int y);

// ---- Arrow glyph ---------------------------------------------------------------------------
enum ArrowDirection { ARROW_DOWN = 0, ARROW_RIGHT = 1, ARROW_LEFT = 2, ARROW_UP = 3 };
// Line k (0..3) of the triangle at (x, y): from (x1, y1) up to, not including, (x2, y2).
void arrow_line(int direction, int x, int y, int k, int* x1, int* y1, int* x2, int* y2);

// ---- Push buttons --------------------------------------------------------------------------
enum PushButtonFlags { BUTTON_HOT = 1, BUTTON_PRESSED = 2, BUTTON_DISABLED = 4, BUTTON_FOCUSED = 8 };
struct PushButtonColors {
  UiColor top_from, top_to, bottom_from, bottom_to;
  UiColor border;
  UiColor text;
};
PushButtonColors push_button_colors(int flags);
// Where the icon (icon_x) and caption (text_x) go in a button of the given
// content rectangle: caption_width of the caption, has_icon whether an icon is drawn.
void push_button_content(const UiRect* rect, int caption_width, bool has_icon, int* icon_x, int* text_x);
// The width a themed dialog button needs: caption + 26 for buttons 31 pixels
// or wider, caption + 14 for narrower ones, never less than it has.
int needed_button_width(int width, int caption_width);

// ---- Dialog button re-flow -----------------------------------------------------------------
struct ButtonBox {
  int id;  // the caller's own tag (a window, an index)
  int left, top, right, bottom;
  int needed_width;
};
// A button lower than 23 pixels becomes 23 high, centred on its old place.
void normalize_button_height(ButtonBox* box);
// Re-flows every box, row by row (tops within 6 pixels of each other): the
// left cluster flows left to right, the right-hand cluster stays right-aligned,
// 6 pixels between buttons. dialog_width is the client width.
void reflow_button_rows(ButtonBox* boxes, int count, int dialog_width);

// ---- Placement -----------------------------------------------------------------------------
// The "right" anchor of a button (distance from the client's right edge plus
// 1), or 0 when it lies in the left half and keeps its left edge.
int right_anchor_for(int client_right, int client_width, int button_left, int button_right);
// The left edge a button takes on a row: anchored ones keep their distance from the right.
int anchored_left(int client_right, int anchor, int button_left, int button_width);
// Top-left corner of a window width x height centred over reference, kept inside work.
void center_in(const UiRect* reference, const UiRect* work, int width, int height, int* x, int* y);

// ---- Tool button ---------------------------------------------------------------------------
struct ToolButtonState {
  bool hot;
  bool pressed;
  bool captured;
};
enum ToolButtonEvent { TOOL_MOUSE_MOVE, TOOL_MOUSE_LEAVE, TOOL_BUTTON_DOWN, TOOL_BUTTON_UP, TOOL_CAPTURE_LOST };
enum ToolButtonActions {
  TOOL_REPAINT = 1,
  TOOL_TRACK_LEAVE = 2,
  TOOL_CAPTURE = 4,
  TOOL_RELEASE = 8,
  TOOL_COMMAND = 16,
};
// Applies one mouse event (inside: the pointer is over the button) and
// returns what the window must do. The capture is released on every
// button-up that holds it, also after the pointer left the button.
int tool_button_event(ToolButtonState* state, int event, bool inside);
