/* Layout of the DOS executables.
 *
 * Code segment: .text from offset 0, the entry first, padded to a paragraph.
 * Data segment: directly behind the code in the file, its own offsets from 0:
 * 16 zero bytes (so that no object sits at the null pointer), .rodata,
 * .data with .init_array, then .bss, the heap and the stack, whose top is
 * 0xFFFC. The MZ tool reads __data_paragraph and __bss_end to fill the
 * header: the loader must give the program code + 64 KiB.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_RESERVE = 2048;   /* kept free for the stack; heap.cpp keeps the same */
STACK_TOP = 0xFFFC;

SECTIONS
{
    .text 0 : AT(0) {
        KEEP(*(.text.entry))
        *(.text .text.*)
        . = ALIGN(16);
    }
    __data_paragraph = SIZEOF(.text) / 16;

    .data 0 : AT(SIZEOF(.text)) {
        . = 16;
        *(.rodata .rodata.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(.init_array .init_array.*))
        __init_array_end = .;
        *(.data .data.*)
        . = ALIGN(2);
    }
    __image_size = SIZEOF(.text) + SIZEOF(.data);

    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }
    __heap_start = __bss_end;

    ASSERT(SIZEOF(.text) <= 0x10000, "code beyond 64 KiB")
    ASSERT(__bss_end <= STACK_TOP - STACK_RESERVE, "data leaves too little room for the stack")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}
