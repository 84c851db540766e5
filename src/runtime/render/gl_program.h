#pragma once
// Shader programs of the renderer. Internal: includes OpenGL.
#include <string>

#include <epoxy/gl.h>

namespace zf::render::detail {

/// Compiles and links a vertex and a fragment shader. Logs the compiler's message and
/// returns 0 on failure.
GLuint BuildProgram(const char* name, const char* vertexSource, const char* fragmentSource);

// Sources of the renderer's programs (GLSL 3.30 core).
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
extern const char* const kColourVertex;
extern const char* const kColourFragment;
extern const char* const kOverlayVertex;
extern const char* const kOverlayFragment;

}  // namespace zf::render::detail
