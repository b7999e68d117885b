// The stub the packer puts in front of an archive when none is given.
#ifndef ZUV_DEFAULT_STUB_H
#define ZUV_DEFAULT_STUB_H

#include "archive_writer.h"

namespace zuv {

// The DOS extractor built with the packer (ZEDEVU_EMBEDDED_STUB, from the
// generated zedevu_stub.inc), or the minimal MZ image where there is none.
Bytes default_stub();

}  // namespace zuv

#endif
