#include "support/shared_instantiations.h"

VELMORA_TEST_SHARED_INSTANTIATIONS(template)
