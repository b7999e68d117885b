# The envelope digest's E, F and G through a block, for digest_add_block on
# DOS (R, the plain CRC, goes through crc_block apart): about 33
# instructions a byte, where g++ in 16-bit mode spends 89. E ^ F lives in
# EBP, F in EDI, G in EDX; CL holds the byte and then its rotation count k.
# EBX's upper three bytes stay zero, so BL indexes crc_table through EBX.
#   void dos_digest_mix(EnvelopeDigest *digest, const uint8_t *block, uint32_t length,
#                       uint32_t addend)  (regparm(0); E, F, G at offsets 0, 4, 8)
    .code16
    .section .text.dos_digest_mix,"ax",@progbits
    .globl dos_digest_mix
dos_digest_mix:
    pushl %ebp
    pushl %edi
    pushl %esi
    pushl %ebx
    movl 20(%esp), %ebx           # 4 return + 16 saved
    movl 24(%esp), %esi
    movl 28(%esp), %eax
    addl %esi, %eax
    pushl %eax                    # the block's end at (%esp); addend at 36(%esp)
    movl (%bx), %ebp
    movl 4(%bx), %edi
    movl 8(%bx), %edx
    xorl %edi, %ebp
    xorl %ebx, %ebx
    jmp test
step:
    movb (%si), %cl
    incw %si
    # E = crc_step(E ^ F, byte ^ low byte of G)
    movl %ebp, %eax
    xorb %cl, %al
    xorb %dl, %al
    movb %al, %bl
    shrl $8, %eax
    xorl crc_table(,%ebx,4), %eax
    addl %eax, %edx               # G += E
    movl %eax, %ebp
    # F = F * (E | byte << 8 | 1) + addend
    orb %cl, %ah
    orb $1, %al
    imull %eax, %edi
    addl 36(%esp), %edi
    xorl %edi, %ebp               # E ^ F for the next byte; its low byte indexes T's step
    # T = crc_step(F, low byte of E) + G
    movl %ebp, %ebx
    movzbl %bl, %ebx
    movl %edi, %eax
    shrl $8, %eax
    xorl crc_table(,%ebx,4), %eax
    addl %edx, %eax
    # G = the high half of T rotated left by k, then shifted left by one
    # with bit 0 of the low half coming in; the low half shifted right by
    # one with bit 15 of the turned high half coming in, rotated right by k.
    andb $15, %cl
    movl %eax, %edx
    shrl $16, %edx
    rolw %cl, %dx
    btw $0, %ax
    rclw $1, %dx
    rcrw $1, %ax
    rorw %cl, %ax
    shll $16, %edx
    movw %ax, %dx
test:
    cmpw (%esp), %si
    jb step
    popl %eax
    movl 20(%esp), %ebx
    xorl %edi, %ebp
    movl %ebp, (%bx)
    movl %edi, 4(%bx)
    movl %edx, 8(%bx)
    popl %ebx
    popl %esi
    popl %edi
    popl %ebp
    retl
