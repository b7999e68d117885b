# The INT 21h hook of HOOK21.EXE: calls of set file date/time (5701h) and
# set attributes (4301h) are recorded with their registers, and the path of
# a 4301h call is copied, before DOS gets the call unchanged. DOSBox answers
# both with success and does nothing, so this is how tests can see them.
# With a countdown set, the hook also raises INT 23h (what DOS does on
# Ctrl-Break, which DOSBox never delivers) on that write to a file handle.
    .code16
    .set RECORD_SIZE, 72           # function, CX, DX, BX, then a 64-byte path
    .set RECORD_MAX, 64

    .section .text.hook21,"ax",@progbits
    .globl hook21_install, hook21_remove, hook21_break_countdown
hook21_handler:
    cmpb $0x40, %ah
    jne 3f
    cmpw $5, %bx                   # handles 0 to 4 are the standard devices
    jb 3f
    cmpw $0, %cs:hook21_break_countdown
    je 3f
    decw %cs:hook21_break_countdown
    jnz 3f
    int $0x23
3:  cmpw $0x5701, %ax
    je 1f
    cmpw $0x4301, %ax
    je 1f
    ljmp *%cs:hook21_previous
1:  pushw %ds
    pushw %es
    pushal
    movw %ds, %bp                  # the caller's DS, for the path
    movw %cs, %si
    addw $__data_paragraph, %si
    movw %si, %ds
    movw %si, %es
    movzwl hook21_count, %edi
    cmpw $RECORD_MAX, %di
    jae 9f
    incw hook21_count
    imull $RECORD_SIZE, %edi, %edi
    addl $hook21_records, %edi
    movw %ax, (%edi)
    movw %cx, 2(%edi)
    movw %dx, 4(%edi)
    movw %bx, 6(%edi)
    addw $8, %di
    cmpw $0x4301, %ax
    jne 9f
    movw %bp, %ds
    movw %dx, %si
    movw $63, %cx
2:  lodsb
    stosb
    testb %al, %al
    jz 9f
    loop 2b
    movb $0, %es:(%di)
9:  popal
    popw %es
    popw %ds
    ljmp *%cs:hook21_previous

hook21_install:
    pushw %es
    pushl %ebx
    movw $0x3521, %ax
    int $0x21
    movw %bx, %cs:hook21_previous
    movw %es, %cs:hook21_previous+2
    popl %ebx
    popw %es
    pushw %ds
    pushw %cs
    popw %ds
    movw $hook21_handler, %dx
    movw $0x2521, %ax
    int $0x21
    popw %ds
    retl

hook21_remove:
    pushw %ds
    ldsw %cs:hook21_previous, %dx
    movw $0x2521, %ax
    int $0x21
    popw %ds
    retl

hook21_previous:
    .long 0
hook21_break_countdown:
    .word 0

    .section .bss.hook21,"aw",@nobits
    .globl hook21_count, hook21_records
hook21_count:
    .word 0
hook21_records:
    .skip RECORD_SIZE * RECORD_MAX
