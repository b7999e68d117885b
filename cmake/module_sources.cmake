# The extractor's own sources, one list for the native programs, the DOS
# stub and the fuzz targets, relative to src/. The fast loop's files are
# native only: the DOS build and the native build with the DOS build's
# limits decode with the plain loop alone.
set(MODULE_SOURCE_NAMES
  archive/archive_reader.cpp
  control/command_line.cpp report/console.cpp control/module_state.cpp report/report.cpp
  control/run_driver.cpp base/run_state.cpp
  decode/bit_input.cpp decode/code_tables.cpp decode/loops.cpp decode/window_decoder.cpp
  envelope/envelope_verify.cpp
  output/dos_names.cpp output/extract.cpp output/overwrite.cpp output/run_engine.cpp output/sink.cpp
  progress/progress.cpp progress/ratio.cpp
  select/file_specs.cpp select/listing.cpp)
set(MODULE_FAST_SOURCE_NAMES decode/fast_loop.cpp decode/fast_tables.cpp)
# The pieces the extractor and the packer share: the format layer, CRC-32,
# the envelope digest and transform, the envelope's expected block.
set(SHARED_SOURCE_NAMES
  format/zuv_format.cpp base/crc32.cpp envelope/envelope_digest.cpp envelope/envelope_record.cpp)

# module_sources(OUT ROOT FAST [SHARED]): the list with ROOT/src/ in front;
# with FAST the fast loop's files too, with SHARED the shared pieces too.
function(module_sources out root fast)
  set(names ${MODULE_SOURCE_NAMES})
  if(fast)
    list(APPEND names ${MODULE_FAST_SOURCE_NAMES})
  endif()
  if(ARGN STREQUAL "SHARED")
    list(APPEND names ${SHARED_SOURCE_NAMES})
  endif()
  list(TRANSFORM names PREPEND ${root}/src/)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Every file of the module's folders is in one of the lists: one left out
# would be built by none of the builds.
function(check_module_sources root)
  file(GLOB_RECURSE found RELATIVE ${root}/src CONFIGURE_DEPENDS ${root}/src/*.cpp)
  list(FILTER found EXCLUDE REGEX "^(platform|reader)/")
  list(REMOVE_ITEM found ${MODULE_SOURCE_NAMES} ${MODULE_FAST_SOURCE_NAMES} ${SHARED_SOURCE_NAMES})
  if(found)
    message(FATAL_ERROR "module sources in no list of cmake/module_sources.cmake: ${found}")
  endif()
endfunction()
