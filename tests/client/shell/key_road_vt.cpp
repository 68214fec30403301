// What the key tests need of the VT/HP layer; its header and the view's
// cannot meet in one file.
#include "client/emulation/vt_output.h"

namespace qx::test {

void Flush_vt_keys() { Vt_flush_send_buffer(); }

}  // namespace qx::test
