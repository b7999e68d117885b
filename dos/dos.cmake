# The DOS executables, built by the host g++ in 16-bit mode (no DOS compiler,
# no DOS C library): ZEDEVU.EXE, the extractor stub from the module's own
# sources, and ZUV$DISP.EXE, the sample display program. Each is one
# compile-and-link step (link-time optimisation over every file pays for
# size), then objcopy to a flat image and zedevu_mz for the MZ header, which
# packs the image behind the unpacker of unpack.S: the 16-bit code that g++
# makes carries a size prefix on most instructions and packs to two thirds of its size.
#
# The module's sources are the native build's list (cmake/module_sources.cmake)
# without the fast loop.

find_program(DOS_GXX NAMES g++ REQUIRED)
find_program(DOS_OBJCOPY NAMES objcopy REQUIRED)
execute_process(COMMAND ${DOS_GXX} -print-file-name=include
  OUTPUT_VARIABLE DOS_GCC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)

set(DOS_DIR ${CMAKE_SOURCE_DIR}/dos)
set(DOS_PLATFORM_DIR ${CMAKE_SOURCE_DIR}/src/platform/dos)
set(DOS_STUB ${CMAKE_BINARY_DIR}/ZEDEVU.EXE)
set(DOS_DISPLAY ${CMAKE_BINARY_DIR}/ZUV$DISP.EXE)
# The archive's main header must begin below 30000, so the stub must stay
# well below that; it is held to 16 KiB, which it has been made to fit.
set(DOS_STUB_MAXIMUM 16384)

# Passes that -Oz leaves on and that make the packed stub larger, each
# measured on the packed size of the stub: together they take about 300
# bytes off it. Most keep the code a sequence of plain calls and moves
# (no sibling calls, jump tables, inlining of functions called once, early
# or partial inlining), which repeats and so packs well. The loops that set
# the speed (decoding, CRC, digest) are in assembly and not touched by them.
set(DOS_SIZE_FLAGS
  -fno-optimize-sibling-calls -fno-jump-tables -fno-inline-functions-called-once
  -fno-early-inlining -fno-partial-inlining -fno-caller-saves -fno-tree-tail-merge
  -fno-if-conversion -fno-shrink-wrap -fno-tree-dominator-opts
  -fno-expensive-optimizations)

# -march=i386: the default under -m16 emits cmov and SSE, which hang DOSBox.
# -mregparm=3: functions in assembly that take arguments are regparm(0).
set(DOS_FLAGS
  -m16 -march=i386 -std=c++17 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
  -fno-stack-protector -fcf-protection=none -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -nostdlib -nostdinc -nostdinc++
  -isystem ${DOS_PLATFORM_DIR}/runtime/include -isystem ${DOS_GCC_INCLUDE}
  -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_BINARY_DIR}/generated
  -Oz -flto -ffunction-sections -fdata-sections -mregparm=3
  -mpreferred-stack-boundary=2 -fomit-frame-pointer -malign-data=abi
  ${DOS_SIZE_FLAGS} ${WARNINGS})
set(DOS_LINK_FLAGS -no-pie -static -Wl,--gc-sections -Wl,--build-id=none -Wl,-z,noexecstack
  -Wl,-T,${DOS_DIR}/zedevu.ld)

module_sources(DOS_MODULE_SOURCES ${CMAKE_SOURCE_DIR} FALSE SHARED)
file(GLOB DOS_RUNTIME_SOURCES CONFIGURE_DEPENDS
  ${DOS_PLATFORM_DIR}/runtime/*.cpp ${DOS_PLATFORM_DIR}/runtime/*.S)
file(GLOB DOS_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${DOS_PLATFORM_DIR}/*.cpp ${DOS_PLATFORM_DIR}/*.S)
list(APPEND DOS_PLATFORM_SOURCES ${DOS_PLATFORM_DIR}/entry/main.cpp)
file(GLOB_RECURSE DOS_HEADERS CONFIGURE_DEPENDS src/*.h)

add_executable(zedevu_mz ${DOS_DIR}/mz_header.cpp ${DOS_DIR}/pack.cpp)
target_compile_options(zedevu_mz PRIVATE ${WARNINGS})

# The unpacker runs first in every DOS executable: its processor test is
# checked as 8086 code before it becomes the flat image.
find_program(DOS_OBJDUMP NAMES objdump REQUIRED)
set(DOS_UNPACKER ${CMAKE_BINARY_DIR}/dos/unpack.bin)
set(DOS_UNPACKER_ELF ${CMAKE_BINARY_DIR}/dos/unpack.elf)
add_custom_command(OUTPUT ${DOS_UNPACKER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
  COMMAND ${DOS_GXX} -m16 -march=i386 -nostdlib -static -no-pie -Wl,-Ttext=0 -Wl,-e,_start
    -Wl,--build-id=none ${DOS_DIR}/unpack.S -o ${DOS_UNPACKER_ELF}
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${DOS_OBJDUMP} -DELF=${DOS_UNPACKER_ELF} -P ${DOS_DIR}/cpu_check.cmake
  COMMAND ${DOS_OBJCOPY} -O binary ${DOS_UNPACKER_ELF} ${DOS_UNPACKER}
  DEPENDS ${DOS_DIR}/unpack.S ${DOS_DIR}/cpu_check.cmake
  COMMENT "DOS unpacker, its processor test checked as 8086 code"
  VERBATIM)

# dos_program(NAME OUTPUT [SELF_EXTRACTING] SOURCES...): one DOS executable;
# SELF_EXTRACTING gives it the marker of a self-extracting stub.
function(dos_program name output)
  cmake_parse_arguments(PARSE_ARGV 2 program "SELF_EXTRACTING" "" "")
  set(sources ${program_UNPARSED_ARGUMENTS})
  set(marker)
  if(program_SELF_EXTRACTING)
    set(marker --self-extracting)
  endif()
  set(elf ${CMAKE_BINARY_DIR}/dos/${name}.elf)
  set(image ${CMAKE_BINARY_DIR}/dos/${name}.bin)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
    COMMAND ${DOS_GXX} ${DOS_FLAGS} ${DOS_LINK_FLAGS} ${sources} -o ${elf}
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${image}
    COMMAND zedevu_mz ${marker} ${elf} ${image} ${output} ${DOS_UNPACKER}
    DEPENDS ${sources} ${DOS_DIR}/zedevu.ld ${DOS_HEADERS} zedevu_mz ${DOS_UNPACKER}
    COMMENT "DOS executable ${name}"
    VERBATIM)
endfunction()

dos_program(zedevu_stub ${DOS_STUB} SELF_EXTRACTING
  ${DOS_MODULE_SOURCES} ${DOS_PLATFORM_SOURCES} ${DOS_RUNTIME_SOURCES})
dos_program(zuv_disp ${DOS_DISPLAY} ${DOS_DIR}/zuv_disp.cpp ${DOS_RUNTIME_SOURCES})

# The stub's size limit, and its bytes for the packer's default stub.
set(DOS_STUB_INCLUDE ${CMAKE_BINARY_DIR}/generated/zedevu_stub.inc)
add_custom_command(OUTPUT ${DOS_STUB_INCLUDE}
  COMMAND ${CMAKE_COMMAND} -DSTUB=${DOS_STUB} -DMAXIMUM=${DOS_STUB_MAXIMUM} -DOUTPUT=${DOS_STUB_INCLUDE}
    -P ${DOS_DIR}/stub_include.cmake
  DEPENDS ${DOS_STUB} ${DOS_DIR}/stub_include.cmake
  COMMENT "Checking the stub's size and embedding it"
  VERBATIM)
add_custom_target(dos_programs ALL DEPENDS ${DOS_STUB} ${DOS_DISPLAY} ${DOS_STUB_INCLUDE})

target_compile_definitions(zuv_library PRIVATE ZEDEVU_EMBEDDED_STUB)
add_dependencies(zuv_library dos_programs)
set_source_files_properties(${CMAKE_SOURCE_DIR}/pack/default_stub.cpp PROPERTIES OBJECT_DEPENDS ${DOS_STUB_INCLUDE})

# The native counterpart of the display program, for zedevu.
add_executable(zuv_disp ${DOS_DIR}/zuv_disp.cpp)
target_compile_options(zuv_disp PRIVATE ${WARNINGS} -fno-exceptions -fno-rtti)

if(ZEDEVU_TESTS)
  include(${CMAKE_SOURCE_DIR}/tests/dos/dos_tests.cmake OPTIONAL)
endif()
