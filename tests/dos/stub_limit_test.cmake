# The build's check of the stub's size (dos/stub_include.cmake): a stub of
# exactly the maximum is taken, one a byte larger stops the build.
#   cmake -DSCRIPT=stub_include.cmake -DMAXIMUM=16384 -DWORK=DIR -P stub_limit_test.cmake
file(MAKE_DIRECTORY ${WORK})
math(EXPR over "${MAXIMUM} + 1")
foreach(case "${MAXIMUM};taken" "${over};refused")
  list(GET case 0 size)
  list(GET case 1 expected)
  string(REPEAT "x" ${size} bytes)
  file(WRITE ${WORK}/STUB.EXE "${bytes}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSTUB=${WORK}/STUB.EXE -DMAXIMUM=${MAXIMUM} -DOUTPUT=${WORK}/stub.inc
    -P ${SCRIPT} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(result taken)
  else()
    set(result refused)
  endif()
  if(NOT result STREQUAL expected)
    message(FATAL_ERROR "a stub of ${size} bytes was ${result}, not ${expected}, at a maximum of ${MAXIMUM}")
  endif()
endforeach()
