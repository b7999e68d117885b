# The unpacker in front of a packed DOS executable (see mz_header.cpp).
# DOS loads the file image (this code, then the packed program) at the load
# segment with DS = ES = the PSP, in a block as large as the unpacked
# program needs. The image is first copied near the top of that block, the
# copy then unpacks the program to the load segment, where DOS would have
# put it, and the program's own entry starts with DS = ES = the PSP as DOS
# left them.
#
# The packed form: a flag byte, then eight items, bit 0 of the flags first;
# a set bit is one literal byte, a clear one a 16-bit match word of
# (distance - 1) << 3 | code: a copy from 1 to 8192 bytes back in the output,
# of 3 to 9 bytes for code 0 to 6, or for code 7 of 10 bytes and as many more
# as the byte behind the word says. It ends where packed_end says.
#
# The program and the unpacker itself need a 386 (push immediate, shifts by
# an immediate, 32-bit registers), so the first thing run is a processor
# test in 8086 instructions only; below a 386 it prints one line and ends
# with exit code 1. The build disassembles everything from _start to
# cpu_ok as 8086 code and fails on any instruction the 8086 lacks
# (dos/cpu_check.cmake); the data words are passed over.
    .code16
    .section .text.unpack,"ax",@progbits
    .globl _start
_start:
    jmp cpu_test
# Filled in by the packing tool: all offsets and paragraphs are relative
# to the load segment.
copy_paragraph: .word 0            # where the copy goes
copy_words: .word 0                # the size of the file image in words
packed_end: .word 0                # the offset where the packed bytes end
# FLAGS bits 12 to 15 read as all set on the 8086, 8088 and 80186, and can
# never be set in real mode on the 80286; on a 386 some of them can.
cpu_test:
    pushfw
    popw %ax
    movw %ax, %cx                  # the flags as they were
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je too_old
    movw %cx, %ax
    orw $0xF000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw                          # the flags back as they were
    testw $0xF000, %ax
    jnz cpu_ok
too_old:
    movw %cs, %ax
    movw %ax, %ds
    movw $cpu_message, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
cpu_ok:
    movw %ds, %bp                  # the PSP, given back at the end
    movw %cs, %ax
    movw %ax, %ds
    addw copy_paragraph, %ax
    movw %ax, %es
    xorw %si, %si
    xorw %di, %di
    movw copy_words, %cx
    cld
    rep movsw
    pushw %es
    pushw $2f
    lretw
2:  movw %cs, %ax                  # running in the copy: it is the source
    movw %ax, %ds
    subw copy_paragraph, %ax
    movw %ax, %es                  # the load segment is the destination
    movw $packed_data, %si
    xorw %di, %di
3:  cmpw packed_end, %si
    jae 9f
    lodsb
    movb %al, %dl                  # the flags of the next eight items
    movb $8, %dh
4:  cmpw packed_end, %si
    jae 9f
    shrb $1, %dl
    jnc 5f
    movsb                          # a literal
    jmp 6f
5:  lodsw                          # a match
    movw %ax, %cx
    shrw $3, %ax
    incw %ax                       # the distance
    andw $7, %cx
    cmpb $7, %cl
    jne 7f
    movb (%si), %cl                # a long one: 7 + the byte, + 3 below
    incw %si
    addw $7, %cx
7:  addw $3, %cx
    movw %si, %bx
    movw %di, %si
    subw %ax, %si
    rep movsb %es:(%si), %es:(%di)
    movw %bx, %si
6:  decb %dh
    jnz 4b
    jmp 3b
9:  pushw %es                      # the program's entry: load segment:0
    pushw $0
    movw %bp, %ds
    movw %bp, %es
    lretw
cpu_message:
    .ascii "ZEDEVU vyzaduje procesor 80386 nebo lepsi.\r\n$"
    .balign 2
packed_data:
