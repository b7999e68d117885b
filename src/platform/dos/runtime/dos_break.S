# INT 23h (Ctrl-Break): record the break in the data segment and let DOS go
# on with the interrupted service. The data segment is the code segment plus
# the paragraph count the linker script gives the code.
    .code16
    .section .text.dos_break_interrupt,"ax",@progbits
    .globl dos_break_interrupt
dos_break_interrupt:
    pushw %ds
    pushw %ax
    movw %cs, %ax
    addw $__data_paragraph, %ax
    movw %ax, %ds
    movb $1, dos_break_pending
    popw %ax
    popw %ds
    iret

    .section .bss.dos_break_pending,"aw",@nobits
    .globl dos_break_pending
dos_break_pending:
    .byte 0
