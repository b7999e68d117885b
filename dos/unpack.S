# The unpacker in front of a packed DOS executable (see mz_header.cpp).
# DOS loads the file image (this code, then the packed program) at the load
# segment with DS = ES = the PSP, in a block as large as the unpacked
# program needs. The image is first copied near the top of that block, the
# copy then unpacks the program to the load segment, where DOS would have
# put it, and the program's own entry starts with DS = ES = the PSP as DOS
# left them.
#
# The packed form is that of pack.h: LZ77 items coded with an adaptive
# binary range coder, whose 2048 probabilities (32-bit words here) lie in
# the 8 KiB below the copy, with the stack below them. It ends when the
# image is complete, at image_end.
#
# The program and the unpacker itself need a 386 (push immediate, shifts by
# an immediate, 32-bit registers), so the first thing run is a processor
# test in 8086 instructions only; below a 386 it prints one line and ends
# with exit code 1. The build disassembles everything from _start to
# cpu_ok as 8086 code and fails on any instruction the 8086 lacks
# (dos/cpu_check.cmake); the data words are passed over.
# The model's layout, as in pack.cpp, in bytes of 32-bit probabilities.
    .set PROBABILITY_BITS, 11
    .set PROBABILITY_ONE, 1 << PROBABILITY_BITS
    .set MOVE_BITS, 5
    .set PROBABILITIES, 2048
    .set PROBABILITY_PARAGRAPHS, PROBABILITIES * 4 / 16
    .set KIND_LITERAL, 0 * 4
    .set KIND_MATCH, 1 * 4
    .set REPEAT, 2 * 4
    .set LITERAL, 256 * 4
    .set LENGTH, 512 * 4
    .set NUMBER_SIZE, 512 * 4
    .set DISTANCE, 1024 * 4
    .set NUMBER_TREE_START, 16
    .set MATCH_MIN, 2
    .code16
    .section .text.unpack,"ax",@progbits
    .globl _start
_start:
    jmp cpu_test
# Filled in by the packing tool: all offsets and paragraphs are relative
# to the load segment.
copy_paragraph: .word 0            # where the copy goes
copy_words: .word 0                # the size of the file image in words
image_end: .word 0                 # the size of the unpacked image
probability_words: .word PROBABILITIES  # checked by the packing tool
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
    pushw %ds                      # the PSP, given back at the end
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
    subw $PROBABILITY_PARAGRAPHS, %ax
    movw %ax, %es
    movw %ax, %fs
    xorw %di, %di
    movl $PROBABILITY_ONE / 2, %eax
    movw $PROBABILITIES, %cx
    rep stosl
    movw %cs, %ax
    subw copy_paragraph, %ax
    movw %ax, %es                  # the load segment is the destination
    xorw %di, %di
    xorl %ebp, %ebp                # EBP and ECX are used as 32-bit indexes
    xorl %ecx, %ecx
    movw $packed_data, %si
    movb $4, %cl
3:  shll $8, %edx                  # the code: the first 4 bytes, high first
    lodsb
    movb %al, %dl
    loop 3b
next_item:
    cmpw image_end, %di
    jae 9f
    movw kind, %bx
    call bit
    jc 4f
    movw $LITERAL, %bp             # a literal
    movw $1, %cx
    call tree
    movb %cl, %al
    stosb
    movb $KIND_LITERAL, kind
    jmp next_item
4:  cmpb $KIND_LITERAL, kind       # a match: after a literal, a repeat?
    jne 5f
    movw $REPEAT, %bx
    call bit
    jnc 5f
    call match_length
    jmp 6f
5:  call match_length
    pushw %cx
    movw $DISTANCE, %bp
    cmpw $MATCH_MIN, %cx
    je 7f
    addw $NUMBER_SIZE, %bp
7:  call number
    incw %cx
    movw %cx, distance
    popw %cx
6:  movb $KIND_MATCH, kind
    pushw %si
    movw %di, %si
    subw distance, %si
    rep movsb %es:(%si), %es:(%di)
    popw %si
    jmp next_item
9:  popw %ax                       # the program's entry: load segment:0
    pushw %es
    pushw $0
    movw %ax, %ds
    movw %ax, %es
    lretw

# A match's length into CX.
match_length:
    movw $LENGTH, %bp
    call number
    addw $MATCH_MIN, %cx
    ret

# A number of the table at BP into CX: its bit length L by a tree, then,
# from L = 2 on, its L - 1 bits below the top one, high first, each with a
# probability of its own for L and its place.
number:
    movw $NUMBER_TREE_START, %cx
    call tree
    xorb %ch, %ch
    cmpb $2, %cl
    jb 2f
    decw %cx
    movw %cx, %bx
    shlw $6, %bx                   # rows of 16 words from 1024 bytes on
    leaw 1024(%bx), %bx
    addw %bx, %bp
    movw $1, %bx
    shlw %cl, %bx
    movw %bx, number_top           # the top bit, once it reaches it
    movw $1, %cx
1:  movw %bp, %bx
    call bit
    adcw %cx, %cx
    addw $4, %bp
    cmpw number_top, %cx
    jb 1b
2:  ret

# A tree walk from node CX of the tree at BP to node 256 and beyond: CL
# then holds the value.
tree:
    leaw (%ebp,%ecx,4), %bx
    call bit
    adcw %cx, %cx
    testb %ch, %ch
    jz tree
    ret

# One bit with the probability at FS:BX, into the carry flag.
bit:
    cmpb $0, range + 3
    jne 1f
    shll $8, range                 # the range below 2^24: one byte more
    shll $8, %edx
    lodsb
    movb %al, %dl
1:  movl range, %eax
    shrl $PROBABILITY_BITS, %eax
    imull %fs:(%bx), %eax          # the bound; the low 32 bits are the product
    cmpl %eax, %edx
    jae 2f
    movl %eax, range               # a 0: the range shrinks to the bound
    movl $PROBABILITY_ONE, %eax
    subl %fs:(%bx), %eax
    shrl $MOVE_BITS, %eax
    addl %eax, %fs:(%bx)           # leaves the carry clear
    ret
2:  subl %eax, %edx                # a 1: the range above the bound
    subl %eax, range
    movl %fs:(%bx), %eax
    shrl $MOVE_BITS, %eax
    subl %eax, %fs:(%bx)
    stc
    ret

range: .long 0xFFFFFFFF
distance: .word 0
number_top: .word 0
kind: .word KIND_LITERAL
cpu_message:
    .ascii "ZEDEVU vyzaduje procesor 80386 nebo lepsi.\r\n$"
    .balign 2
packed_data:
