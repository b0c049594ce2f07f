#pragma once

// Height of an item picker with this many rows in a window of this outer height: every row 21
// pixels plus 3, but never reaching further down than 168 pixels above the window's bottom.
int pickerHeight(int rows, int windowHeight);
// Left edge of the menu button in a window of this outer width.
int menuButtonLeft(int windowWidth);
