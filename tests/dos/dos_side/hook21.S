# The INT 21h hook of HOOK21.EXE: calls of set file date/time (5701h) and
# set attributes (4301h) are recorded with their registers, and the path of
# a 4301h call is copied, before DOS gets the call unchanged. DOSBox answers
# both with success and does nothing, so this is how tests can see them.
# With a countdown set, the hook also raises INT 23h (what DOS does on
# Ctrl-Break, which DOSBox never delivers) on that write to a file handle,
# or on that status check of standard input (0Bh, the break poll), or on
# that read of standard input (3Fh on handle 0): when the program's handler
# comes back from that one, DOS would restart the read and wait for a line
# at the console, and the hook notes that in hook21_read_restarted.
# A countdown of its own raises INT 24h, as DOS does for a write-protected
# disk, on that write to a file handle, and carries out the answer: Fail,
# Ignore (nothing written, all reported written), Retry, or Abort (the
# program ends with exit code 3).
# It can also play another DOS: report another version (30h), and with it
# leave a program path where DOS 2.11 keeps one (9 bytes into the paragraph
# 38h below the top of the caller's memory, from PSP:2), and answer the
# truename (60h), which DOS 2 lacks, as DOS 2 answers a function it does
# not know (AL 0, nothing done); and report standard input (4400h on
# handle 0) as a device in raw mode, as a cooked device, or fail that
# query. DOSBox's VER SET would change the version for the whole session,
# the shell and the other cases included, and DOSBox does not keep the raw
# bit that 4401h sets on CON.
# With opens logged, every open (3Dh) is recorded with its path as well;
# with sharing refused, an open that asks for a sharing mode (AL bits 4 to
# 6) fails with "invalid access code" (0Ch), as DOS 2 and some network
# redirectors answer it.
# With its clock on, the hook answers the time (2Ch) from a clock of its
# own that moves on by CLOCK_STEP hundredths at each call, so that a pause
# can be measured in the calls it made.
    .code16
    .set RECORD_SIZE, 72           # function, CX, DX, BX, then a 64-byte path
    .set RECORD_MAX, 64
    .set CLOCK_STEP, 5

    .section .text.hook21,"ax",@progbits
    .globl hook21_install, hook21_remove, hook21_break_countdown, hook21_poll_countdown
    .globl hook21_read_countdown, hook21_read_restarted, hook21_critical_countdown
    .globl hook21_version, hook21_stdin_mode, hook21_clock, hook21_clock_on, hook21_clock_calls
    .globl hook21_lock_refused, hook21_log_opens, hook21_refuse_sharing
hook21_handler:
    cmpw $0x5C00, %ax
    je 70f
    cmpb $0x30, %ah
    je 20f
    cmpb $0x2C, %ah
    je 40f
    cmpb $0x3F, %ah
    je 50f
    cmpb $0x60, %ah
    je 60f
    cmpw $0x4400, %ax
    je 30f
    cmpb $0x0B, %ah
    jne 10f
    cmpw $0, %cs:hook21_poll_countdown
    je 3f
    decw %cs:hook21_poll_countdown
    jnz 3f
    int $0x23
    jmp 3f
20: cmpw $0, %cs:hook21_version
    je 3f
    callw plant_path
    movw %cs:hook21_version, %ax   # AL major, AH minor
    xorw %bx, %bx
    xorw %cx, %cx
    iretw
30: testw %bx, %bx
    jnz 3f
    cmpb $0, %cs:hook21_stdin_mode
    je 3f
    cmpb $'F', %cs:hook21_stdin_mode
    je 31f
    movw $0x00A0, %dx              # a character device in raw mode
    cmpb $'R', %cs:hook21_stdin_mode
    je 32f
    movw $0x0080, %dx              # a character device, cooked
32: movw %dx, %ax
    clc
    lretw $2
31: movw $1, %ax                   # invalid function
    stc
    lretw $2
70: cmpb $0, %cs:hook21_lock_refused
    je 3f
    movw $0x21, %ax                # lock violation: another machine's run holds it
    stc
    lretw $2
40: cmpb $0, %cs:hook21_clock_on
    je 3f
    pushl %eax
    pushl %ebx
    movl %cs:hook21_clock, %eax
    pushl %eax
    addl $CLOCK_STEP, %eax
    cmpl $8640000, %eax            # midnight
    jb 41f
    subl $8640000, %eax
41: movl %eax, %cs:hook21_clock
    popl %eax
    incw %cs:hook21_clock_calls
    xorl %edx, %edx
    movl $360000, %ebx             # hundredths in an hour
    divl %ebx
    movb %al, %ch
    movl %edx, %eax
    xorl %edx, %edx
    movl $6000, %ebx               # in a minute
    divl %ebx
    movb %al, %cl
    movl %edx, %eax
    movb $100, %bl
    divb %bl
    movb %al, %dh
    movb %ah, %dl
    popl %ebx
    popl %eax
    iretw
60: cmpw $0, %cs:hook21_version
    je 3f
    cmpb $3, %cs:hook21_version    # the major version, in the low byte
    jae 3f
    movb $0, %al                   # DOS 2 has no truename: AL 0, nothing done
    iretw
50: testw %bx, %bx
    jnz 3f
    cmpw $0, %cs:hook21_read_countdown
    je 3f
    decw %cs:hook21_read_countdown
    jnz 3f
    int $0x23
    movb $1, %cs:hook21_read_restarted
    jmp 3f
10: cmpb $0x40, %ah
    jne 3f
    cmpw $5, %bx                   # handles 0 to 4 are the standard devices
    jb 3f
    cmpw $0, %cs:hook21_critical_countdown
    je 11f
    decw %cs:hook21_critical_countdown
    jnz 11f
    pushw %ax
    pushw %di
    movw $0x3F02, %ax              # a write to C:'s data area; Fail, Retry, Ignore allowed
    xorw %di, %di                  # the disk is write-protected
    int $0x24
    popw %di
    cmpb $3, %al
    je 12f
    cmpb $0, %al
    je 13f
    cmpb $2, %al
    je 14f
    popw %ax                       # Retry: the write goes ahead
    jmp 11f
12: popw %ax                       # Fail
    movw $0x53, %ax
    stc
    lretw $2
13: popw %ax                       # Ignore: reported as written, nothing written
    movw %cx, %ax
    clc
    lretw $2
14: popw %ax                       # Abort: the program ends, its clean-up skipped
    movw $0x4C03, %ax
    jmp 3f
11:     cmpw $0, %cs:hook21_break_countdown
    je 3f
    decw %cs:hook21_break_countdown
    jnz 3f
    int $0x23
3:  cmpw $0x5701, %ax
    je 1f
    cmpw $0x4301, %ax
    je 1f
    cmpb $0x3D, %ah
    jne 4f
    cmpb $0, %cs:hook21_log_opens
    jne 1f
    jmp 5f
4:  ljmp *%cs:hook21_previous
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
    je 8f
    cmpb $0x3D, %ah
    jne 9f
8:  movw %bp, %ds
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
5:  cmpb $0x3D, %ah
    jne 4b
    cmpb $0, %cs:hook21_refuse_sharing
    je 4b
    testb $0x70, %al
    jz 4b
    movw $0x0C, %ax                # invalid access code
    stc
    lretw $2

# The caller's PSP (62h through DOS), the top of its memory from PSP:2, and
# there the planted path, NUL included, when one was given.
plant_path:
    pushw %ds
    pushw %es
    pushal
    movb $0x62, %ah
    pushfw
    lcallw *%cs:hook21_previous
    movw %bx, %es
    movw %es:2, %ax
    subw $0x38, %ax
    movw %ax, %es
    movw $9, %di
    movw %cs, %ax
    addw $__data_paragraph, %ax
    movw %ax, %ds
    cmpb $0, hook21_plant_given
    je 2f
    movw $hook21_plant, %si
1:  lodsb
    stosb
    testb %al, %al
    jnz 1b
2:  popal
    popw %es
    popw %ds
    retw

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
hook21_poll_countdown:
    .word 0
hook21_version:
    .word 0
hook21_read_countdown:
    .word 0
hook21_critical_countdown:
    .word 0
hook21_read_restarted:
    .byte 0
hook21_stdin_mode:
    .byte 0
hook21_clock_on:
    .byte 0
hook21_lock_refused:
    .byte 0
hook21_log_opens:
    .byte 0
hook21_refuse_sharing:
    .byte 0
    .balign 4
hook21_clock:                      # hundredths of a second since midnight
    .long 0
hook21_clock_calls:
    .word 0

    .section .bss.hook21,"aw",@nobits
    .globl hook21_count, hook21_records, hook21_plant, hook21_plant_given
hook21_plant_given:
    .byte 0
hook21_plant:
    .skip 80
hook21_count:
    .word 0
hook21_records:
    .skip RECORD_SIZE * RECORD_MAX
