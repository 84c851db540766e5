// WebGL2 is OpenGL ES 3.0: its own header and no loader. What the renderer calls of desktop
// OpenGL 3.3 beyond it is mapped here.
#pragma once
#include <GLES3/gl3.h>

// ES has only the list form; one buffer (or none) is the same call.
inline void glDrawBuffer(GLenum buffer) { glDrawBuffers(1, &buffer); }
