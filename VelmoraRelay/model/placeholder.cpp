#include "VelmoraRelay/platform/reverse_domain.h"
