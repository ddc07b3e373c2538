// Must not compile: game code sees platform/ and the game folders, never engine/.
#include "engine/host/runtime.h"
