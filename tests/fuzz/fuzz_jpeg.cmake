# The JPEG reader, decoding from memory; the picture fixtures (the cjpeg ones among them) as seeds.
jx_add_fuzz(jpg SOURCES fuzz_jpeg.cpp LIBS jx_bitmap jx_display_state jx_core CORPUS tests/pictures/data)
