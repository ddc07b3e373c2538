#pragma once
// The GL entry points: through libepoxy on the desktop (core or ES, chosen at run time), and
// straight from the browser's WebGL 2 (OpenGL ES 3.0) in the browser build.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
