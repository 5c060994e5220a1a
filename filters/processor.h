#pragma once

// What the processor can run beyond its architecture's baseline, for the
// kernels to pick their fastest way. False wherever the way does not exist.
namespace retrotext::kernels {

bool canRunSsse3();  // with POPCNT
bool canRunAvx2();

}  // namespace retrotext::kernels
