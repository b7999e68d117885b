# The CRC-32 register through a block by crc_table, for crc_block on DOS:
# four instructions a byte, where g++ in 16-bit mode spends about twice
# that. Four bytes a round, the last one to three singly. EBX's upper three
# bytes stay zero, so BL indexes the table through EBX.
#   uint32_t dos_crc_block(uint32_t value, const uint8_t *block, uint32_t length)  (regparm(0))
    .code16
    .section .text.dos_crc_block,"ax",@progbits
    .globl dos_crc_block
dos_crc_block:
    pushl %esi
    pushl %ebx
    movl 12(%esp), %edx           # 4 return + 8 saved
    movl 16(%esp), %esi
    movl 20(%esp), %ecx
    xorl %ebx, %ebx
    movw %cx, %ax
    shrl $2, %ecx
    jz rest
round:
    .irp offset, 0, 1, 2, 3
    movb %dl, %bl
    xorb \offset(%si), %bl
    shrl $8, %edx
    xorl crc_table(,%ebx,4), %edx
    .endr
    addw $4, %si
    decl %ecx
    jnz round
rest:
    andw $3, %ax
    jz done
single:
    movb %dl, %bl
    xorb (%si), %bl
    incw %si
    shrl $8, %edx
    xorl crc_table(,%ebx,4), %edx
    decw %ax
    jnz single
done:
    movl %edx, %eax
    popl %ebx
    popl %esi
    retl
