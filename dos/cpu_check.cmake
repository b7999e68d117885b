# Fails when the code that runs before the processor test has passed holds
# an instruction the 8086 does not have: the test must run on any PC to say
# that the program needs a 386 (see unpack.S).
#   cmake -DOBJDUMP=objdump -DELF=unpack.elf -P cpu_check.cmake
# Everything from the start to the label cpu_ok is disassembled as 8086 code,
# except the data words the packing tool fills in. Not on the 8086, by their
# first byte behind any prefixes: 0F (two-byte opcodes of the 286 and later;
# on the 8086 it is POP CS), 60 to 6F (PUSHA, POPA, BOUND, ARPL, the FS and
# GS prefixes, the operand- and address-size prefixes, PUSH immediate, IMUL
# immediate, INS, OUTS), C0 and C1 (shifts by an immediate), C8 and C9
# (ENTER, LEAVE).
cmake_policy(SET CMP0057 NEW)
set(DATA_LABELS copy_paragraph copy_words image_end main_symbols table_paragraphs)
set(PREFIXES 26 2e 36 3e f0 f2 f3)
execute_process(COMMAND ${OBJDUMP} -d -m i8086 --insn-width=16 ${ELF}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${ELF}")
endif()
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(label "")
set(checked 0)
set(reached_ok FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <([^>]+)>:$")
    set(label "${CMAKE_MATCH_1}")
    if(label STREQUAL "cpu_ok")
      set(reached_ok TRUE)
      break()
    endif()
    continue()
  endif()
  if(label IN_LIST DATA_LABELS OR NOT line MATCHES "^ +[0-9a-f]+:\t([0-9a-f ]+)\t(.*)$")
    continue()
  endif()
  set(text "${CMAKE_MATCH_2}")
  string(STRIP "${CMAKE_MATCH_1}" bytes)
  string(REPLACE " " ";" bytes "${bytes}")
  set(opcode "")
  foreach(byte IN LISTS bytes)
    if(NOT byte IN_LIST PREFIXES)
      set(opcode "${byte}")
      break()
    endif()
  endforeach()
  if(opcode MATCHES "^(0f|6[0-9a-f]|c[0189])$" OR text MATCHES "bad")
    message(FATAL_ERROR "${ELF}: before the processor test has passed, an instruction the 8086 lacks:\n${line}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(NOT reached_ok OR checked LESS 10)
  message(FATAL_ERROR "${ELF}: no processor test found before cpu_ok (${checked} instructions)")
endif()
