// The stub the packer puts in front of an archive when none is given.
#include "default_stub.h"

namespace zuv {

#ifdef ZEDEVU_EMBEDDED_STUB
static const uint8_t EMBEDDED_STUB[] = {
#include "zedevu_stub.inc"
};

Bytes default_stub() { return Bytes(EMBEDDED_STUB, EMBEDDED_STUB + sizeof EMBEDDED_STUB); }
#else
Bytes default_stub() { return minimal_stub(); }
#endif

}  // namespace zuv
