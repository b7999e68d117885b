# Load and execute (INT 21h function 4B00h). DOS 2 returns from a child
# with every register changed, SS:SP included, so the caller's registers and
# stack are kept here and in the code segment, which is the one thing still
# known when the child ends. The upper half of ESP is zero again afterwards
# because the saved ESP had it so.
#   void dos_exec(const char *program, void *parameter_block)  (regparm(0))
    .code16
    .section .text.dos_exec,"ax",@progbits
    .globl dos_exec
dos_exec:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %ss, %cs:saved_ss
    movl %esp, %cs:saved_esp
    movl 44(%esp), %edx           # 4 return + 32 pushal + 8 segments
    movl 48(%esp), %ebx
    movw $0x4B00, %ax
    int $0x21
    cli
    movw %cs:saved_ss, %ss
    movl %cs:saved_esp, %esp
    sti
    cld
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    retl
saved_ss:
    .word 0
saved_esp:
    .long 0
