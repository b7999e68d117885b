# Tests of the DOS executables under DOSBox: one gtest binary whose cases are
# batched into a few DOSBox starts. Registered only where dosbox is installed.
find_program(DOSBOX_BINARY dosbox)
find_package(GTest REQUIRED)

file(GLOB DOS_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/dos/*.cpp)
list(FILTER DOS_TEST_SOURCES EXCLUDE REGEX "/dos_side/")
add_executable(dos_tests ${DOS_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/e2e/harness.cpp)
target_include_directories(dos_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tests/e2e ${CMAKE_SOURCE_DIR}/tests/dos)
target_link_libraries(dos_tests PRIVATE zuv_library GTest::gtest GTest::gtest_main)
target_compile_options(dos_tests PRIVATE ${WARNINGS})
target_compile_definitions(dos_tests PRIVATE
  ZEDEVU_BINARY="$<TARGET_FILE:zedevu>" ZUV_BINARY="$<TARGET_FILE:zuv>"
  ZEDEVU_EXE="${DOS_STUB}" ZUV_DISP_EXE="${DOS_DISPLAY}" ZUV_DISP_NATIVE="$<TARGET_FILE:zuv_disp>"
  DOS_RUNTIME_TEST_EXE="${CMAKE_BINARY_DIR}/RTTEST.EXE" DOS_CRC_TEST_EXE="${CMAKE_BINARY_DIR}/CRCTEST.EXE"
  DOS_DIGEST_TEST_EXE="${CMAKE_BINARY_DIR}/DIGTEST.EXE"
  DOS_HOOK21_EXE="${CMAKE_BINARY_DIR}/HOOK21.EXE" DOS_STACK_PROBE_EXE="${CMAKE_BINARY_DIR}/STACKZ.EXE" DOS_EXEC_TEST_EXE="${CMAKE_BINARY_DIR}/EXECTEST.EXE" DOS_LOG_DISPLAY_EXE="${CMAKE_BINARY_DIR}/LOGDISP.EXE"
  DOS_IMAGE_DUMP_EXE="${CMAKE_BINARY_DIR}/IMGDUMP.EXE" DOS_IMAGE_DUMP_BIN="${CMAKE_BINARY_DIR}/dos/image_dump.bin"
  DOSBOX_BINARY="${DOSBOX_BINARY}" ZEDEVU_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(dos_tests dos_programs dos_test_programs zedevu zuv zuv_disp)

# Programs that run under DOSBox for the tests only.
dos_program(runtime_test ${CMAKE_BINARY_DIR}/RTTEST.EXE
  ${CMAKE_SOURCE_DIR}/tests/dos/dos_side/runtime_test.cpp ${DOS_RUNTIME_SOURCES})
dos_program(crc_test ${CMAKE_BINARY_DIR}/CRCTEST.EXE
  ${CMAKE_SOURCE_DIR}/tests/dos/dos_side/crc_test.cpp ${CMAKE_SOURCE_DIR}/src/base/crc32.cpp
  ${DOS_PLATFORM_DIR}/crc_block.S ${DOS_RUNTIME_SOURCES})
dos_program(digest_test ${CMAKE_BINARY_DIR}/DIGTEST.EXE
  ${CMAKE_SOURCE_DIR}/tests/dos/dos_side/digest_test.cpp ${CMAKE_SOURCE_DIR}/src/envelope/envelope_digest.cpp
  ${CMAKE_SOURCE_DIR}/src/base/crc32.cpp ${DOS_PLATFORM_DIR}/crc_block.S ${DOS_PLATFORM_DIR}/digest_mix.S
  ${DOS_RUNTIME_SOURCES})
dos_program(exec_test ${CMAKE_BINARY_DIR}/EXECTEST.EXE
  ${CMAKE_SOURCE_DIR}/tests/dos/dos_side/exec_test.cpp ${DOS_PLATFORM_DIR}/platform_dos.cpp
  ${DOS_PLATFORM_DIR}/dos_exec.S ${DOS_RUNTIME_SOURCES})
dos_program(log_display ${CMAKE_BINARY_DIR}/LOGDISP.EXE
  ${CMAKE_SOURCE_DIR}/tests/dos/dos_side/log_display.cpp ${DOS_RUNTIME_SOURCES})
dos_program(stack_probe ${CMAKE_BINARY_DIR}/STACKZ.EXE
  ${CMAKE_SOURCE_DIR}/tests/dos/dos_side/stack_probe.cpp
  ${DOS_MODULE_SOURCES} ${DOS_PLATFORM_SOURCES} ${DOS_RUNTIME_SOURCES})
dos_program(image_dump ${CMAKE_BINARY_DIR}/IMGDUMP.EXE
  ${CMAKE_SOURCE_DIR}/tests/dos/dos_side/image_dump.cpp
  ${DOS_MODULE_SOURCES} ${DOS_PLATFORM_SOURCES} ${DOS_RUNTIME_SOURCES})
dos_program(hook21 ${CMAKE_BINARY_DIR}/HOOK21.EXE
  ${CMAKE_SOURCE_DIR}/tests/dos/dos_side/hook21.cpp ${CMAKE_SOURCE_DIR}/tests/dos/dos_side/hook21.S
  ${DOS_PLATFORM_DIR}/platform_dos.cpp ${DOS_PLATFORM_DIR}/dos_exec.S ${DOS_RUNTIME_SOURCES})
add_custom_target(dos_test_programs DEPENDS ${CMAKE_BINARY_DIR}/IMGDUMP.EXE ${CMAKE_BINARY_DIR}/HOOK21.EXE ${CMAKE_BINARY_DIR}/RTTEST.EXE ${CMAKE_BINARY_DIR}/STACKZ.EXE
  ${CMAKE_BINARY_DIR}/CRCTEST.EXE ${CMAKE_BINARY_DIR}/DIGTEST.EXE ${CMAKE_BINARY_DIR}/EXECTEST.EXE ${CMAKE_BINARY_DIR}/LOGDISP.EXE)

if(DOSBOX_BINARY)
  add_test(NAME dos_tests COMMAND dos_tests)
  set_tests_properties(dos_tests PROPERTIES ENVIRONMENT "TZ=UTC;LC_ALL=C;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
    TIMEOUT 600)
else()
  message(STATUS "dosbox not found: the DOS tests are not run")
endif()

# The stub's size limit stops the build one byte above it.
add_test(NAME dos_stub_size_limit COMMAND ${CMAKE_COMMAND} -DSCRIPT=${DOS_DIR}/stub_include.cmake
  -DMAXIMUM=${DOS_STUB_MAXIMUM} -DWORK=${CMAKE_BINARY_DIR}/stub_limit_test -P ${CMAKE_SOURCE_DIR}/tests/dos/stub_limit_test.cmake)
