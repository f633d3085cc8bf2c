#include "ToneMakerMenuItem.h"
