# INT 24h (critical error: a write-protected or absent disk, a bad sector, a
# device not ready). DOS's own handler asks "Abort, Retry, Fail?", and Abort
# ends the program without its clean-up. This one makes the DOS call fail,
# so that the program's own error path runs, and records the error for
# dos_call:
# - DOS 3.1 and later: Fail (3) when DOS allows it; the call returns with
#   the carry flag set. Where only Ignore is allowed, Ignore (0). Where
#   neither is, Fail all the same, which DOS turns into Abort: nothing else
#   is safe.
# - DOS 2 and 3.0 know no Fail: Ignore. DOS then reports the call as done,
#   and dos_call reports it failed, from the record.
    .code16
    .section .text.dos_critical_interrupt,"ax",@progbits
    .globl dos_critical_interrupt
dos_critical_interrupt:
    pushw %ds
    pushw %bx
    movw %cs, %bx
    addw $__data_paragraph, %bx
    movw %bx, %ds
    movb $1, dos_critical_error
    movb $0, %al                   # Ignore
    cmpb $0, dos_critical_can_fail
    je 1f
    testb $0x08, %ah               # Fail allowed
    jnz 2f
    testb $0x20, %ah               # Ignore allowed
    jnz 1f
2:  movb $3, %al                   # Fail
1:  popw %bx
    popw %ds
    iret

    .section .bss.dos_critical_error,"aw",@nobits
    .globl dos_critical_error, dos_critical_can_fail
dos_critical_error:
    .byte 0
dos_critical_can_fail:
    .byte 0
