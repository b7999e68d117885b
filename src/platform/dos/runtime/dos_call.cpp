// INT 21h and far memory for the runtime and the platform layer.
#include "platform/dos/runtime/internal.h"

// The handle functions fill a DosRegisters record with a function number and its arguments, pass
// it to dos_call, and return -1 or a result read from the same record, which DOS's answers
// overwrite in place. A failure leaves its reason in dos_error, which a later success does not
// clear. memory_call and set_interrupt_vector issue INT 21h themselves because they must change ES
// or DS around it, and they leave dos_error alone. The far memory helpers reach other segments
// through FS.
uint16_t dos_error;
uint16_t dos_psp_segment;
uint16_t dos_version_word;

int dos_call(DosRegisters *r) {
    bool carry;
    // Cleared first, so that a critical error left from an earlier call can't fail this one.
    dos_critical_error = 0;
    asm volatile("int $0x21"
                 : "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx), "+S"(r->si), "+D"(r->di), "=@ccc"(carry)
                 :
                 : "memory");
    if (!carry && !dos_critical_error) return 0;
    // With carry set, AX holds DOS's error code; a critical error without carry leaves none there,
    // so the fixed code is stored.
    dos_error = carry ? r->ax : (uint16_t)DOS_ERROR_CRITICAL;
    return -1;
}

int memory_call(uint16_t function, uint16_t segment, uint16_t bx, uint16_t *ax) {
    bool carry;
    // ES is restored before compiled code resumes, as that code counts on it being the data
    // segment. POP leaves the flags alone, so DOS's carry can still be read.
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tint $0x21\n\tpopw %%es"
                 : "+a"(function), "+b"(bx), "=@ccc"(carry)
                 : "r"(segment)
                 : "memory");
    if (ax) *ax = function;
    return carry ? -1 : 0;
}

void set_interrupt_vector(uint8_t number, void (*handler)(void)) {
    // Function 25h takes the handler's address in DS:DX.
    uint16_t function = (uint16_t)(0x2500 | number);
    asm volatile("pushw %%ds\n\tpushw %%cs\n\tpopw %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(function)
                 : "d"((uint16_t)(uintptr_t)handler)
                 : "memory");
}

uint8_t far_byte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    // The offset is widened with zeros because the address uses the full 32-bit register.
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0" : "=q"(value) : "r"(segment), "r"((uint32_t)offset));
    return value;
}

void far_store_byte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%k1)" : : "r"(segment), "r"((uint32_t)offset), "q"(value) : "memory");
}

uint16_t far_word(uint16_t segment, uint16_t offset) {
    return (uint16_t)(far_byte(segment, offset) | (far_byte(segment, (uint16_t)(offset + 1)) << 8));
}

uint16_t data_segment(void) {
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

int handle_device_info(uint16_t handle, uint16_t *info) {
    DosRegisters r = {0x4400, handle, 0, 0, 0, 0};
    if (dos_call(&r) < 0) return -1;
    *info = r.dx;
    return 0;
}

int handle_read(uint16_t handle, void *buffer, uint16_t count) {
    DosRegisters r = {0x3F00, handle, count, (uint16_t)(uintptr_t)buffer, 0, 0};
    // AX widens unsigned, so a count of 0x8000 or more stays positive and can't look like -1.
    return dos_call(&r) < 0 ? -1 : r.ax;
}

int handle_write(uint16_t handle, const void *buffer, uint16_t count) {
    DosRegisters r = {0x4000, handle, count, (uint16_t)(uintptr_t)buffer, 0, 0};
    return dos_call(&r) < 0 ? -1 : r.ax;
}

int handle_seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t *position) {
    // CX takes the high half and DX the low: an offset of -2 becomes FFFFh and FFFEh.
    DosRegisters r = {(uint16_t)(0x4200 | origin), handle, (uint16_t)((uint32_t)offset >> 16), (uint16_t)offset, 0, 0};
    if (dos_call(&r) < 0) return -1;
    if (position) *position = ((uint32_t)r.dx << 16) | r.ax;
    return 0;
}

int handle_close(uint16_t handle) {
    DosRegisters r = {0x3E00, handle, 0, 0, 0, 0};
    return dos_call(&r);
}

int handle_open(const char *path, uint8_t access) {
    DosRegisters r = {(uint16_t)(0x3D00 | access), 0, 0, (uint16_t)(uintptr_t)path, 0, 0};
    return dos_call(&r) < 0 ? -1 : r.ax;
}

int handle_create(const char *path) {
    DosRegisters r = {0x3C00, 0, 0, (uint16_t)(uintptr_t)path, 0, 0};
    return dos_call(&r) < 0 ? -1 : r.ax;
}

int handle_duplicate(uint16_t handle) {
    DosRegisters r = {0x4500, handle, 0, 0, 0, 0};
    return dos_call(&r) < 0 ? -1 : r.ax;
}

int handle_force(uint16_t source, uint16_t target) {
    DosRegisters r = {0x4600, source, target, 0, 0, 0};
    return dos_call(&r);
}
