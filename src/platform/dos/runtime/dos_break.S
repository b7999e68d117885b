# INT 23h (Ctrl-Break): record the break in the data segment and let DOS go
# on with the interrupted service. The data segment is the code segment plus
# the paragraph count the linker script gives the code.
#
# While the program waits for console input (dos_break_at_once), the break
# is acted on here instead: on IRET DOS would restart the read and wait for
# a whole line before the program saw the break. DOS calls INT 23h on the
# program's own stack with the registers of the program's INT 21h call, out
# of its own state, so the break handler may call DOS and end the process
# from here. dos_break_now comes back only when breaks are ignored; DOS then
# goes on with the read.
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
    cmpb $0, dos_break_at_once
    jne 1f
    popw %ax
    popw %ds
    iret
1:  popw %ax
    pushal
    pushw %es
    movw %ds, %ax
    movw %ax, %es                  # the compiled code needs ES = DS
    sti
    cld
    movzwl %sp, %esp
    calll dos_break_now
    popw %es
    popal
    popw %ds
    iret

    .section .bss.dos_break_pending,"aw",@nobits
    .globl dos_break_pending, dos_break_at_once
dos_break_pending:
    .byte 0
dos_break_at_once:
    .byte 0
