# Fails when the stub is too large, and writes its bytes as a C list.
#   cmake -DSTUB=ZEDEVU.EXE -DLIMIT=30000 -DOUTPUT=zedevu_stub.inc -P stub_include.cmake
file(SIZE ${STUB} size)
if(NOT size LESS LIMIT)
  message(FATAL_ERROR "${STUB} is ${size} bytes: it must stay below ${LIMIT}")
endif()
message(STATUS "ZEDEVU.EXE: ${size} bytes")
file(READ ${STUB} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," list "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" list "${list}")
file(WRITE ${OUTPUT} "${list}\n")
