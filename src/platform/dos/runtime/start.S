# Program entry of the DOS executables, the first half of the start-up
# (start.cpp is the second). DOS leaves DS = ES = the PSP; the MZ
# header has already put SS:SP at the top of the data segment. The code has
# its own segment and the data segment (constants, data, bss, heap, stack)
# follows it, __data_paragraph paragraphs further on, so that each can use
# up to 64 KiB. The compiled code uses DS, ES and SS alike, so all three
# become the data segment; `rep movs/stos` need ES = DS and DF clear.
    .code16
    .section .text.entry,"ax",@progbits
    .globl _start
_start:
    cli
    movw %ds, %bx                 # the PSP segment
    movw %cs, %ax
    addw $__data_paragraph, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $0xFFFC, %esp            # the upper half must be zero
    sti
    cld
    # DOS does not clear memory: zero .bss before anything is stored there.
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    movw %bx, dos_psp_segment
    # Constructors of globals, if any.
    movl $__init_array_start, %esi
1:  cmpl $__init_array_end, %esi
    jae 2f
    calll *(%esi)
    addl $4, %esi
    jmp 1b
2:  calll dos_start               # never returns
    movw $0x4CFF, %ax
    int $0x21
