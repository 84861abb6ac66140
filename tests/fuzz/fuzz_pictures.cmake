# The picture readers: one program per format from one source.
foreach(reader pcx tga png)
  jx_add_fuzz(${reader} SOURCES fuzz_reader.cpp fuzz_support.cpp LIBS jx_bitmap jx_display_state jx_core
    DEFINES JX_FUZZ_READER_${reader}=1 CORPUS tests/pictures/data)
endforeach()
