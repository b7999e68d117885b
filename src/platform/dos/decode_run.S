# The window decoder's literal/length/distance loop for the DOS build, over
# the stretch where input and window room are ample (decode/decode_run.h
# says what it takes and leaves). It keeps the plain loop's bit input
# exactly: the 64 bits left-aligned in EDX (high) and EAX (low), the count
# in CH, refilled by four bytes when the count is below 32 at the start of
# a code, as refill_bits does; so every byte is fetched where the plain
# loop fetches it, and the caller's refills and chunk reads go on as if it
# had decoded every symbol itself. Below the counted bits lie zero bits
# (the plain loop never puts others there).
#   SI  the next input byte        DI  the write position in the window
#   EBP the block's tables         EBX the table index (upper half zero)
#   CL  shift counts
#   uint16_t dos_decode_run(BitInput *in, uint32_t *write, uint32_t room,
#       DecodeTables *tables, uint8_t *window, const uint8_t *input)  (regparm(0))
#include "decode/decode_run.h"

    .code16
    .section .text.dos_decode_run,"ax",@progbits
    .globl dos_decode_run

# Tops the bits up by the four bytes at SI, big-endian; the count is below
# 32, so they all go below it: high |= word >> count, low = word << (32 -
# count) (the low word is zero). Leaves by jumping to \stop when SI is
# past the input stop.
.macro refill stop
    cmpw next_stop, %si
    ja \stop
    movl (%si), %ebx
    xchgb %bl, %bh
    roll $16, %ebx
    xchgb %bl, %bh
    movb %ch, %cl
    shrdl %cl, %ebx, %eax
    shrl %cl, %ebx
    orl %ebx, %edx
    addb $32, %ch
    addw $4, %si
.endm

# Drops the top CL bits.
.macro consume
    shldl %cl, %eax, %edx
    shll %cl, %eax
    subb %cl, %ch
.endm

    .set IN, 20                   # the arguments, behind 4 return + 16 saved
    .set WRITE, 24
    .set ROOM, 28
    .set TABLES, 32
    .set WINDOW, 36
    .set INPUT, 40

dos_decode_run:
    pushl %ebp
    pushl %edi
    pushl %esi
    pushl %ebx
    movl WINDOW(%esp), %eax
    movl %eax, window_start
    movl INPUT(%esp), %eax
    movw %ax, input_start
    movl TABLES(%esp), %ebp
    # The write stop: the window's limit, or the room's end if nearer.
    movl WRITE(%esp), %ebx
    movl (%bx), %edi
    movl $RUN_WRITE_LIMIT, %eax
    subl %edi, %eax
    cmpl ROOM(%esp), %eax         # signed: past the limit, a stop behind DI
    jle 1f
    movl ROOM(%esp), %eax
1:  addw window_start, %di
    addw %di, %ax
    movw %ax, write_stop
    movl IN(%esp), %ebx
    movw RUN_IN_END(%bx), %ax
    addw input_start, %ax
    subw $4, %ax
    movw %ax, next_stop
    movl RUN_IN_NEXT(%bx), %esi
    addw input_start, %si
    movb RUN_IN_AVAIL(%bx), %ch
    movl RUN_IN_BITS_HIGH(%bx), %edx
    movl RUN_IN_BITS_LOW(%bx), %eax
    jmp symbol

literal:
    movb RUN_LITLEN_LEN(%ebp,%ebx), %cl
    consume
    movb %bl, (%di)
    incw %di
# A symbol: the produced count's test, the block's code count (0: a block
# header comes first), then the refill before the length code.
symbol:
    cmpw write_stop, %di
    jae leave
    subw $1, RUN_CODES_LEFT(%ebp)
    jc header_first
    cmpb $32, %ch
    jb symbol_refill
symbol_bits:
    movl %edx, %ebx
    shrl $(32 - 12), %ebx
    movw RUN_LITLEN_TABLE(%ebp,%ebx,2), %bx
    cmpw $256, %bx
    jb literal
    cmpw $510, %bx
    jae tree
length_code:
    movb RUN_LITLEN_LEN(%ebp,%ebx), %cl
    consume
    subw $253, %bx                # the match length, 3 to 256
    movw %bx, match_length
    cmpb $32, %ch
    jb position_refill
position_bits:
    movl %edx, %ebx
    shrl $(32 - 8), %ebx
    movw RUN_SMALL_TABLE(%ebp,%ebx,2), %bx
    cmpw $17, %bx
    jae leave_in_match            # a tree: the caller reads the position
    movb RUN_SMALL_LEN(%ebp,%ebx), %cl
    consume
    # Symbol k above 0 is 2^(k-1) and k - 1 extra bits: a 1 bit in front of
    # the extra bits gives both.
    movb %bl, %cl
    subb $1, %cl
    jc position_zero
    movl $1, %ebx
    shldl %cl, %edx, %ebx
    consume
copy:
    pushl %esi
    pushw %cx
    # From d + 1 bytes back: the source wraps when d reaches the write
    # position's offset in the window (a d of the window's size or more,
    # from damaged data only, always does).
copy_test:
    leal -1(%edi), %esi           # 32 bits, signed: no 16-bit wrap below the window
    subl %ebx, %esi
    cmpl window_start, %esi
    jl copy_wrapped
    movw match_length, %cx
    testw %bx, %bx
    jz 1f
    # Two bytes apart or more: words, low to high, read what the bytes
    # would; then an odd last byte (the carry of the halving).
    shrw $1, %cx
    rep movsw
    adcw $0, %cx
1:  rep movsb                     # forward, byte by byte: overlaps repeat as they must
copy_done:
    popw %cx
    popl %esi
    jmp symbol

position_zero:
    xorl %ebx, %ebx
    jmp copy

# The source at the window's end: up to the end, then on from its start.
copy_wrapped:
    cmpw $RUN_WINDOW_SIZE, %bx    # damaged data only: keep the source inside
    jb 1f
    subw $RUN_WINDOW_SIZE, %bx
    jmp copy_test
1:  leaw RUN_WINDOW_SIZE - 1(%di), %si
    subw %bx, %si
    movw $RUN_WINDOW_SIZE, %cx
    addw window_start, %cx
    subw %si, %cx
    movw match_length, %bx
    cmpw %bx, %cx
    jae copy_whole_wrapped
    subw %cx, %bx
    rep movsb
    movw window_start, %si
copy_whole_wrapped:
    movw %bx, %cx
    rep movsb
    jmp copy_done

# A length code longer than the table's 12 bits: down the tree by the
# next bits, bit 19 of the high word (bit 3 of the look-ahead) first, at
# most four steps, as walk_tree goes; one that runs out (damaged data)
# the caller walks again and reports.
tree:
    movb $19, %cl
tree_step:
    btl %ecx, %edx                # the bit CL: CH's part of ECX counts 0 mod 32
    jc 1f
    movw RUN_TREE_LEFT(%ebp,%ebx,2), %bx
    jmp 2f
1:  movw RUN_TREE_RIGHT(%ebp,%ebx,2), %bx
2:  cmpw $510, %bx
    jb tree_found
    decb %cl
    cmpb $16, %cl
    jae tree_step
    jmp tree_first
tree_found:
    cmpw $256, %bx
    jb literal
    jmp length_code

symbol_refill:
    refill refill_stop
    jmp symbol_bits
position_refill:
    refill leave_in_match
    jmp position_bits

header_first:                     # the count stays 0
tree_first:
refill_stop:
    addw $1, RUN_CODES_LEFT(%ebp)
leave:
    movw $0, match_length
leave_in_match:
    movl IN(%esp), %ebx
    movl %edx, RUN_IN_BITS_HIGH(%bx)
    movl %eax, RUN_IN_BITS_LOW(%bx)
    movb %ch, RUN_IN_AVAIL(%bx)
    subw input_start, %si
    movl %esi, %eax
    subl RUN_IN_NEXT(%bx), %eax
    addl %eax, RUN_IN_FETCHED(%bx)
    movl %esi, RUN_IN_NEXT(%bx)
    subw window_start, %di
    movl WRITE(%esp), %ebx
    movl %edi, (%bx)
    movw match_length, %ax
    popl %ebx
    popl %esi
    popl %edi
    popl %ebp
    retl

    .section .bss.dos_decode_run,"aw",@nobits
    .p2align 2
window_start: .skip 4
write_stop: .skip 2
next_stop: .skip 2
input_start: .skip 2
match_length: .skip 2
