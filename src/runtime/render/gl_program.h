#pragma once
// Shader programs of the renderer. Internal: includes OpenGL.
#include <string>
#include <vector>

#include <epoxy/gl.h>

namespace zf::render::detail {

/// Shader programs built together: each is compiled and linked as it is added, with `defines`
/// ("#define NAME value\n" lines) put in front of both its shaders, and their results are
/// asked for only in Finish, so that the driver (a browser's GPU process above all, where
/// every question is a round trip) works on them all at once instead of one after another.
class ProgramBatch {
 public:
  /// Starts a program from a vertex and a fragment shader; `*out` gets it, or 0, at Finish.
  void Add(GLuint* out, const char* name, const char* vertexSource, const char* fragmentSource,
           const std::string& defines = "");
  /// Checks every program, logging the compiler's or the linker's message for each that
  /// failed (which gets 0); false when one failed.
  bool Finish();

 private:
  struct Started {
    GLuint* out;
    const char* name;
    GLuint vertex, fragment, program;
  };
  std::vector<Started> started_;
};

// Sources of the renderer's programs (GLSL 3.30 core). Choices that stay the same over a draw
// are made by defines, one program per choice, not by uniforms: a software rasteriser runs
// both sides of a branch for every pixel. The mesh program takes SHADOW_TAPS (0 none, 1 or
// 4), the sky program SKY (the SkyMaterial's number).
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
/// The side of the sky's repeating noise texture (the shader's NOISE_SIZE).
inline constexpr int kSkyNoiseSize = 256;
/// The sky's lattice noise at (x, y): what its texel holds.
float SkyHash(float x, float y);
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
extern const char* const kColourVertex;
extern const char* const kColourFragment;
extern const char* const kOverlayVertex;
extern const char* const kOverlayFragment;

}  // namespace zf::render::detail
