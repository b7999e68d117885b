// Start-up in C++, called by start.S: the DOS version, the critical-error
// handler, the command tail split into arguments, the program path behind
// the environment as argv[0], the standard streams' device bits; then main.
#include <stdlib.h>
#include <string.h>

#include "platform/dos/runtime/internal.h"

// A command tail holds at most 126 characters, so at most 64 words.
enum { TAIL_CAPACITY = 128, ARGUMENT_MAX = 65, PROGRAM_PATH_CAPACITY = 128 };

static char tail_words[TAIL_CAPACITY];
static char program_path[PROGRAM_PATH_CAPACITY];
static char *arguments[ARGUMENT_MAX + 1];

uint16_t environment_segment(void) { return far_word(dos_psp_segment, 0x2C); }

// Where the environment's strings end: the first NUL that another NUL
// follows, as DOS itself finds it when it copies an environment. Without
// strings the block is two NULs, and the first is no string's end.
// Offset of that pair's second NUL; 0x7FFF when there is none within 32 KiB.
static uint16_t environment_terminator(void) {
    uint16_t segment = environment_segment(), offset = 1;
    while (far_byte(segment, (uint16_t)(offset - 1)) || far_byte(segment, offset))
        if (++offset == 0x7FFF) break;
    return offset;
}

// Bytes of the environment's strings with their NULs.
uint16_t environment_end(void) {
    uint16_t terminator = environment_terminator();
    return terminator == 1 ? 0 : terminator;
}

// DOS 3 and later put a word count and the program's full path behind the
// environment's final empty string.
static void take_program_path(void) {
    if (dos_version_word < 0x0300 || !environment_segment()) return;
    uint16_t segment = environment_segment();
    uint16_t offset = (uint16_t)(environment_terminator() + 1);
    if (far_word(segment, offset) == 0) return;
    offset = (uint16_t)(offset + 2);
    for (int i = 0; i < PROGRAM_PATH_CAPACITY - 1; i++) {
        char c = (char)far_byte(segment, (uint16_t)(offset + i));
        if (!c) break;
        program_path[i] = c;
    }
}

static int split_tail(void) {
    unsigned length = far_byte(dos_psp_segment, 0x80);
    if (length > 126) length = 126;
    for (unsigned i = 0; i < length; i++) tail_words[i] = (char)far_byte(dos_psp_segment, (uint16_t)(0x81 + i));
    int count = 0;
    arguments[count++] = program_path;
    char *p = tail_words;
    for (;;) {
        while (*p == ' ' || *p == '\t') *p++ = 0;
        if (!*p || *p == '\r' || count == ARGUMENT_MAX) break;
        arguments[count++] = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r') p++;
        if (*p == '\r') *p = 0;
    }
    arguments[count] = 0;
    return count;
}

static void mark_devices(void) {
    for (uint16_t handle = HANDLE_STDIN; handle <= HANDLE_STDOUT; handle++) {
        uint16_t info;
        if (handle_device_info(handle, &info) == 0 && (info & 0x80)) dos_streams[handle].flags |= STREAM_DEVICE;
    }
}

extern "C" void dos_start(void) {
    DosRegisters r = {0x3000, 0, 0, 0, 0, 0};
    dos_call(&r);
    dos_version_word = (uint16_t)(((r.ax & 0xFF) << 8) | (r.ax >> 8));
    // DOS gives the vector back when the program ends.
    dos_critical_can_fail = dos_version_word >= 0x030A;
    set_interrupt_vector(0x24, dos_critical_interrupt);
    mark_devices();
    take_program_path();
    int count = split_tail();
    exit(main(count, arguments));
}
