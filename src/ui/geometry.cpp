/*
 * Computes colours, positions and mouse states for the windows to apply, from plain numbers alone.
 * Nothing is kept between calls: results come back as return values, through out pointers or in
 * the structures passed in, so the caller owns all state. The dialog re-flow expects heights and
 * needed widths to be filled in beforehand by normalize_button_height and needed_button_width. The
 * two anchor functions are inverses: one turns a position into a distance, the other turns it back
 * for a new client width.
 */
#include "ui/geometry.h"

int vertical_band_height(int span) { return span <= 64 ? 1 : 2; }

UiColor gradient_color(UiColor start, UiColor end, int y, int span) {
  // An empty span has no bands, and the division below would be by zero.
  if (span <= 0) return start;
  // Integer division truncating toward zero, per channel, as the bands were always drawn.
  return UiColor{start.red + (end.red - start.red) * y / span, start.green + (end.green - start.green) * y / span,
                 start.blue + (end.blue - start.blue) * y / span};
}

GradientBand gradient_band_at(UiColor start, UiColor end, int span, int band_height, int y) {
  GradientBand band;
  band.from = y;
  // The last band is cut at the span: with span 65 and height 2, the band at 64 covers one row.
  band.to = y + band_height < span ? y + band_height : span;
  band.color = gradient_color(start, end, y, span);
  return band;
}

// Each line is two pixels shorter than the one before: k from 0 to 3 gives 7, 5, 3 and 1 pixels,
// the last being the tip.
void arrow_line(int direction, int x, int y, int k, int* x1, int* y1, int* x2, int* y2) {
  switch (direction) {
    case ARROW_UP:
      *x1 = x - 3 + k, *y1 = y + 3 - k, *x2 = x + 4 - k, *y2 = y + 3 - k;
      break;
    case ARROW_RIGHT:
      *x1 = x + k, *y1 = y - 3 + k, *x2 = x + k, *y2 = y + 4 - k;
      break;
    case ARROW_LEFT:
      *x1 = x + 3 - k, *y1 = y - 3 + k, *x2 = x + 3 - k, *y2 = y + 4 - k;
      break;
    default:  // down
      *x1 = x - 3 + k, *y1 = y + k, *x2 = x + 4 - k, *y2 = y + k;
      break;
  }
}

// Fill and border are chosen separately. Pressed wins over hot for the fill, while disabled wins
// over hot and focused for the border, so a focused button that is not hot keeps the plain fill
// with a blue border.
PushButtonColors push_button_colors(int flags) {
  PushButtonColors c;
  if (flags & BUTTON_PRESSED) {
    c.top_from = {196, 216, 240}, c.top_to = {176, 202, 236};
    c.bottom_from = {160, 192, 232}, c.bottom_to = {190, 214, 244};
  } else if (flags & BUTTON_HOT) {
    c.top_from = {255, 255, 255}, c.top_to = {232, 244, 255};
    c.bottom_from = {208, 230, 252}, c.bottom_to = {228, 242, 255};
  } else {
    c.top_from = {255, 255, 255}, c.top_to = {240, 245, 251};
    c.bottom_from = {220, 230, 244}, c.bottom_to = {236, 242, 250};
  }
  if (flags & BUTTON_DISABLED) {
    c.border = {190, 196, 206};
  } else if (flags & (BUTTON_HOT | BUTTON_FOCUSED)) {
    c.border = {60, 120, 200};
  } else {
    c.border = {112, 140, 180};
  }
  c.text = (flags & BUTTON_DISABLED) ? UiColor{150, 156, 166} : UiColor{20, 30, 50};
  return c;
}

void push_button_content(const UiRect* rect, int caption_width, bool has_icon, int* icon_x, int* text_x) {
  int width = rect->right - rect->left;
  if (!has_icon) {
    *icon_x = -1;
    *text_x = rect->left + (width - caption_width) / 2;
    return;
  }
  // 24 is the 20-pixel icon plus a gap of 4. In a width of 100 with a caption of 40 the content is
  // 64, so the icon starts at 18 and the text at 42.
  int content = caption_width > 0 ? caption_width + 24 : 20;
  *icon_x = rect->left + (width - content) / 2;
  *text_x = *icon_x + 24;
}

int needed_button_width(int width, int caption_width) {
  int wanted = caption_width + (width >= 31 ? 26 : 14);
  return wanted > width ? wanted : width;
}

void normalize_button_height(ButtonBox* box) {
  int height = box->bottom - box->top;
  if (height >= 23) return;
  // With top 10 and height 14, the top rises by 4 to 6 and the bottom becomes 29.
  box->top -= (23 - height) / 2;
  box->bottom = box->top + 23;
}

static void move_box(ButtonBox* box, int left, int right) {
  box->left = left;
  box->right = right;
}

// Only edges change: the boxes keep their order in the array, so callers may go on using their
// indexes. Boxes after the 64th are left untouched.
void reflow_button_rows(ButtonBox* boxes, int count, int dialog_width) {
  if (count <= 0) return;
  static const int LIMIT = 64;
  if (count > LIMIT) count = LIMIT;
  bool done[LIMIT] = {};
  int left_over = count;
  while (left_over > 0) {
    int first = 0;
    while (done[first]) first++;
    int row[LIMIT];
    int n = 0;
    // Rows are measured from this box, not from neighbour to neighbour: tops of 10, 16 and 22 make
    // two rows. The box always matches itself, so each pass takes at least one and the loop ends.
    int top = boxes[first].top;
    for (int i = first; i < count; i++) {
      if (done[i]) continue;
      int d = boxes[i].top - top;
      if (d >= -6 && d <= 6) {
        row[n++] = i;
        done[i] = true;
      }
    }
    left_over -= n;
    // By left edge; rows are short, so an insertion sort is plenty.
    for (int i = 1; i < n; i++) {
      int v = row[i], j = i - 1;
      while (j >= 0 && boxes[row[j]].left > boxes[v].left) {
        row[j + 1] = row[j];
        j--;
      }
      row[j + 1] = v;
    }
    int split = n;
    // A right-hand cluster exists only if the last button ends in the final sixth of the dialog:
    // past 500 in a width of 600. It then grows leftwards across gaps of up to 24 pixels.
    if (boxes[row[n - 1]].right > dialog_width - dialog_width / 6) {
      split = n - 1;
      while (split > 0 && boxes[row[split]].left - boxes[row[split - 1]].right <= 24) split--;
    }
    for (int i = 0; i < split; i++) {
      ButtonBox* b = &boxes[row[i]];
      int left = b->left;
      if (i > 0) {
        int after = boxes[row[i - 1]].right + 6;
        if (after > left) left = after;
      }
      move_box(b, left, left + b->needed_width);
    }
    // Runs from the right so that each button sees its right neighbour's final place; widening
    // therefore pushes leftwards.
    for (int i = n - 1; i >= split; i--) {
      ButtonBox* b = &boxes[row[i]];
      int right = b->right;
      if (i < n - 1) {
        int before = boxes[row[i + 1]].left - 6;
        if (before < right) right = before;
      }
      move_box(b, right - b->needed_width, right);
    }
    // A cluster pushed past the left margin of 6 is moved back as a whole, keeping its spacing; a
    // left edge of -10 shifts it by 16.
    if (split < n && boxes[row[split]].left < 6) {
      int shift = 6 - boxes[row[split]].left;
      for (int i = split; i < n; i++) move_box(&boxes[row[i]], boxes[row[i]].left + shift, boxes[row[i]].right + shift);
    }
  }
}

int right_anchor_for(int client_right, int client_width, int button_left, int button_right) {
  if (button_left <= client_width / 2) return 0;
  // The added 1 gives a button flush with the right edge an anchor of 1, distinct from the 0 that
  // means no anchor.
  return client_right - button_right + 1;
}

int anchored_left(int client_right, int anchor, int button_left, int button_width) {
  if (anchor <= 0) return button_left;
  return client_right + 1 - anchor - button_width;
}

void center_in(const UiRect* reference, const UiRect* work, int width, int height, int* x, int* y) {
  int cx = reference->left + ((reference->right - reference->left) - width) / 2;
  int cy = reference->top + ((reference->bottom - reference->top) - height) / 2;
  if (cx + width > work->right) cx = work->right - width;
  if (cy + height > work->bottom) cy = work->bottom - height;
  // Left and top are corrected last, so a window larger than the work area keeps its top-left
  // corner visible.
  if (cx < work->left) cx = work->left;
  if (cy < work->top) cy = work->top;
  *x = cx;
  *y = cy;
}

// Changes the state before the caller carries out any action, so messages that those actions
// trigger already meet the new state.
int tool_button_event(ToolButtonState* state, int event, bool inside) {
  int actions = 0;
  switch (event) {
    case TOOL_MOUSE_MOVE:
      if (!state->hot) {
        state->hot = true;
        actions |= TOOL_TRACK_LEAVE | TOOL_REPAINT;
      }
      break;
    case TOOL_MOUSE_LEAVE:
      if (state->hot || state->pressed) actions |= TOOL_REPAINT;
      state->hot = false;
      // Captured stays set on purpose: the next button-up still has to release the capture.
      state->pressed = false;
      break;
    case TOOL_BUTTON_DOWN:
      state->pressed = true;
      state->captured = true;
      actions |= TOOL_CAPTURE | TOOL_REPAINT;
      break;
    case TOOL_BUTTON_UP:
      // The capture goes on every button-up: a leave while the button was
      // held clears pressed, and a capture kept after that would swallow
      // every click of the program.
      if (state->captured) {
        state->captured = false;
        actions |= TOOL_RELEASE | TOOL_REPAINT;
      }
      if (state->pressed) {
        state->pressed = false;
        actions |= TOOL_REPAINT;
        // A click counts only if it was pressed here and released over the button.
        if (inside) actions |= TOOL_COMMAND;
      }
      break;
    case TOOL_CAPTURE_LOST:
      if (state->captured || state->pressed) actions |= TOOL_REPAINT;
      state->captured = false;
      state->pressed = false;
      break;
  }
  return actions;
}
