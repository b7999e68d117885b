# Fails when the stub is larger than MAXIMUM bytes, and writes its bytes as a
# C list.
#   cmake -DSTUB=ZEDEVU.EXE -DMAXIMUM=16384 -DOUTPUT=zedevu_stub.inc -P stub_include.cmake
file(SIZE ${STUB} size)
if(size GREATER MAXIMUM)
  message(FATAL_ERROR "${STUB} is ${size} bytes: it must be at most ${MAXIMUM}")
endif()
message(STATUS "ZEDEVU.EXE: ${size} bytes")
file(READ ${STUB} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," list "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" list "${list}")
file(WRITE ${OUTPUT} "${list}\n")
