# The unpacker in front of a packed DOS executable (see mz_header.cpp).
# DOS loads the file image (this code, then the packed program) at the load
# segment with DS = ES = the PSP, in a block as large as the unpacked
# program needs. The image is first copied near the top of that block, the
# copy then unpacks the program to the load segment, where DOS would have
# put it, and the program's own entry starts with DS = ES = the PSP as DOS
# left them.
#
# The packed form is that of pack.h: LZ77 items under canonical prefix
# codes, whose lengths come first. The unpacker builds a decoding table of
# 2048 entries for each code in the 16 KiB below the copy, with the stack
# below them, and then takes each code with one look-up: the bit stream is
# in EDX (high bit next, CH bits in it), its pointer in SI. It ends when
# the image is complete, at image_end.
#
# The program and the unpacker itself need a 386 (push immediate, shifts by
# an immediate, 32-bit registers), so the first thing run is a processor
# test in 8086 instructions only; below a 386 it prints one line and ends
# with exit code 1. The build disassembles everything from _start to
# cpu_ok as 8086 code and fails on any instruction the 8086 lacks
# (dos/cpu_check.cmake); the data words are passed over.
#
# As in pack.h: main symbols are the literals, then for each distance
# code and the repeat 8 length classes, the last of them a long match whose
# length has a code of its own; a number's code is its bit length - 1, and
# as many bits follow it.
    .set CODE_BITS_MAX, 11
    .set HEADER_REPEAT, CODE_BITS_MAX + 1
    .set HEADER_END, HEADER_REPEAT + 1
    .set HEADER_SYMBOLS, HEADER_END + 1
    .set HEADER_LENGTH_BITS, 3
    .set RUN_BITS, 8
    .set LENGTH_CODES, 11
    .set DISTANCE_CODES, 16
    .set LENGTH_CLASS_BITS, 3
    .set MAIN_SYMBOLS, 256 + (DISTANCE_CODES + 1) << LENGTH_CLASS_BITS
    .set MATCH_MIN, 2
    .set LONG_MATCH, MATCH_MIN + (1 << LENGTH_CLASS_BITS) - 1
# The tables, in bytes from the table segment: that of the code lengths'
# code, the main tables (the second after a size prefix, 66h or 67h), that
# of long match lengths, and the lengths read. An entry is the symbol's
# low 8 bits, the code's length times 256, and for a symbol below 256 the
# offset of the main table for the next item: MAIN_AFTER_PREFIX after a
# literal 66h or 67h, else MAIN. A match has none.
    .set TABLE_SIZE, 2 << CODE_BITS_MAX
    .set HEADER_TABLE, 0
    .set MAIN, TABLE_SIZE
    .set MAIN_AFTER_PREFIX, 2 * TABLE_SIZE
    .set TABLES_MASK, MAIN | MAIN_AFTER_PREFIX
    .set LENGTH_TABLE, 3 * TABLE_SIZE
    .set LENGTHS, 4 * TABLE_SIZE
    .set TABLE_PARAGRAPHS, (LENGTHS + MAIN_SYMBOLS + 15) / 16
# The entry of the next code in the table at FS:EBP into AX, its bits
# taken from EDX, which holds enough of them: the main loop has its own
# copy, to save a call an item.
.macro take_code
    movl %edx, %ebx
    shrl $32 - CODE_BITS_MAX, %ebx
    movw %fs:(%ebp,%ebx,2), %ax
    movb %ah, %cl
    andb $15, %cl
    shll %cl, %edx
    subb %cl, %ch
.endm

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
main_symbols: .word MAIN_SYMBOLS   # checked by the packing tool
table_paragraphs: .word TABLE_PARAGRAPHS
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
    subw $TABLE_PARAGRAPHS, %ax
    movw %ax, %es
    movw %ax, %fs
    xorl %ebp, %ebp                # EBP is used as a 32-bit index
    xorl %edx, %edx                # CX is 0 from the copy: no bits yet
    movw $packed_data, %si
    movw $LENGTHS, %di             # the code lengths' code: a bit, 1 when
1:  movb $1, %bl                   # used, then the length - 1 in 3 bits
    call bits
    testb %al, %al
    jz 2f
    movb $HEADER_LENGTH_BITS, %bl
    call bits
    incw %ax
2:  stosb
    cmpw $LENGTHS + HEADER_SYMBOLS, %di
    jb 1b
    movw $HEADER_SYMBOLS, %bp
    call build
    movw $MAIN_SYMBOLS, %bp
    call table                     # which leaves BP as it was
    call table
    movw $LENGTH_CODES, %bp
    call table
    movw %ds, %ax
    subw copy_paragraph, %ax
    movw %ax, %es                  # the load segment is the destination
    xorw %di, %di
    movw $MAIN, %bp
next_item:
    cmpb $16, %ch
    jae 1f
    call refill_now
1:  take_code
    movw %ax, %bp
    andw $TABLES_MASK, %bp         # a literal's next table; none: a match
    jz match
    stosb
    jmp 3f
match:
    movb %al, %bl                  # distance code * 8 + length class
    andw $7, %ax
    addb $MATCH_MIN, %al
    cmpb $LONG_MATCH, %al
    jne 1f
    pushw %bx
    movw $LENGTH_TABLE, %bp
    call decode
    movb %al, %bl
    call number
    addw $LONG_MATCH - 1, %ax
    popw %bx
1:  movw %ax, length
    shrb $LENGTH_CLASS_BITS, %bl
    cmpb $DISTANCE_CODES, %bl
    je 2f                          # a repeat of the last distance
    call number
    movw %ax, distance
2:  pushw %cx
    pushw %si
    movw %di, %si
    subw distance, %si
    movw length, %cx
    rep movsb %es:(%si), %es:(%di)
    popw %si
    popw %cx
    movb %es:-1(%di), %al          # after a size prefix, the other table
    andb $0xFE, %al
    cmpb $0x66, %al
    movw $MAIN, %bp
    jne 3f
    addw %bp, %bp                  # MAIN_AFTER_PREFIX
3:  cmpw image_end, %di
    jb next_item
    popw %ax                       # the program's entry: load segment:0
    pushw %es
    pushw $0
    movw %ax, %ds
    movw %ax, %es
    lretw

# The entry of the next code in the table at FS:EBP into AX, its bits
# taken.
decode:
    call refill
    take_code
    ret

# The number of code BL into EAX: 2^BL plus the next BL bits; from bits,
# the next BL bits (at most 16) alone.
number:
    call refill
    xorl %eax, %eax
    incw %ax
    jmp 1f
bits:
    call refill
    xorl %eax, %eax
1:  movb %bl, %cl
    shldl %cl, %edx, %eax
    shll %cl, %edx
    subb %cl, %ch
    ret

# At least 16 bits in EDX (CH of them): 16 more from the stream below
# those left.
refill:
    cmpb $16, %ch
    jae 1f
refill_now:
    lodsw
    shll $16, %eax
    movb %ch, %cl
    shrl %cl, %eax
    orl %eax, %edx
    addb $16, %ch
1:  ret

# The next table: its BP code lengths as tokens under the code lengths'
# code (a length, a repeat of the one before and its count - 1 in RUN_BITS
# bits, or the end: zeros to the end), and then its decoding table.
table:
    pushw %cx
    movw $LENGTHS, %di
    movw %bp, %cx
    xorb %al, %al
    rep stosb                      # all zero, as the end leaves them
    popw %cx
    addw $LENGTHS, %bp
    pushw %bp                      # where they end
    movw $LENGTHS, %di
2:  xorw %bp, %bp                 # HEADER_TABLE
    call decode
    cmpb $HEADER_REPEAT, %al
    je 3f
    ja 4f
    stosb
    jmp 5f
3:  movb $RUN_BITS, %bl
    call bits
    pushw %cx
    xchgw %ax, %cx
    incw %cx
    movb %es:-1(%di), %al
    rep stosb
    popw %cx
    jmp 5f
4:  popw %di                       # the end
    pushw %di
5:  popw %bp
    pushw %bp
    cmpw %bp, %di
    jb 2b
    popw %bp
    subw $LENGTHS, %bp
# The decoding table of the BP code lengths at FS:LENGTHS (ES = FS), filled
# from FS:fill on. For each length from 1 up, each symbol of that length in
# order takes the next 2^(CODE_BITS_MAX - length) entries.
build:
    pushw %cx
    pushw %si
    movw fill, %si
    movb $1, %al
1:  movw $LENGTHS, %di
    movw %bp, %cx
2:  jcxz 4f
    repne scasb
    jne 4f
    pushw %cx
    pushw %di
    leaw -LENGTHS-1(%di), %bx      # the symbol
    movw %bx, %di
    testb %bh, %bh
    movb %al, %bh                  # the length
    jnz 3f                         # a match: no next table
    orb $MAIN >> 8, %bh
    shrw $1, %di
    cmpw $0x66 / 2, %di
    jne 3f
    xorb $TABLES_MASK >> 8, %bh    # MAIN_AFTER_PREFIX
3:  xchgw %ax, %bx                 # the entry; BL the length
    movb %bl, %cl
    movw $1 << CODE_BITS_MAX, %di
    shrw %cl, %di
    movw %di, %cx
    movw %si, %di
    rep stosw
    movw %di, %si
    xchgw %ax, %bx
    popw %di
    popw %cx
    jmp 2b
4:  incb %al
    cmpb $CODE_BITS_MAX, %al
    jbe 1b
    movw %si, fill
    popw %si
    popw %cx
    ret

fill: .word HEADER_TABLE           # where the next table goes
length: .word 0
distance: .word 0
cpu_message:
    .ascii "ZEDEVU vyzaduje procesor 80386 nebo lepsi.\r\n$"
    .balign 2
packed_data:
