// Display state shared with the bitmap library (palette, colour tables,
// native 16-bit format, copy-routine and 3D slots). Filled in with the bitmaps.
