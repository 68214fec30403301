// Test control of the model reader kept out of barcode.h, which every
// source file reads through windows.h.
#pragma once

namespace qx::devices {

// While held, opening a model reader waits for the release: a reader that
// does not open. UseBarcodeModel releases it too.
void HoldBarcodeModelOpen(bool hold);
// Opens waiting in the hold now.
int BarcodeModelOpensHeld();

}  // namespace qx::devices
