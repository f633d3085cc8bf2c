#include "UInt32Wrapper.h"

// Everything is inline; this file keeps the one-header-one-source layout and makes sure the
// header compiles on its own.
