// Must compile: the control case for the layering check.
#include "core/int_variable.h"
#include "platform/host.h"
