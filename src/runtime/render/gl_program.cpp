/*
 * Compiles and links OpenGL programs in batches, and holds the GLSL sources they are built from. A
 * program passes through two steps: Add issues all the compile and link work without asking how it
 * went, and Finish later reads the results and hands out the program names. The sources carry no
 * #version line of their own, so they only compile with the prelude that Add puts in front of
 * them. SkyHash repeats one of the sky shader's functions on the CPU, so the two have to change
 * together. Add and Finish call OpenGL directly and need a current context.
 */
#include "runtime/render/gl_program.h"

#include <cmath>
#include <vector>

#include "runtime/render/render_log.h"

namespace zf::render::detail {
namespace {

// One source for every shader; what differs between the targets is said once, here.
#if defined(__EMSCRIPTEN__)
// WebGL2 runs OpenGL ES 3.0 shaders: they name their precisions, and ES has no noperspective.
constexpr const char* kShaderPrelude =
    "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n"
    "precision highp sampler2DShadow;\n#define ZF_NOPERSPECTIVE\n";
#else
// The macro becomes the keyword here and nothing on WebGL2. The sky looks the same either way:
// kSkyVertex gives all its corners w = 1, and with equal w perspective interpolation comes down to
// the linear one.
constexpr const char* kShaderPrelude = "#version 330 core\n#define ZF_NOPERSPECTIVE noperspective\n";
#endif

/// Logs why a shader did not compile; false then.
bool Compiled(const char* name, GLenum type, GLuint shader) {
  // Starts at 0 so that a query that writes nothing counts as a failed compile.
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != 0) return true;
  GLint len = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
  // The reported length includes the closing zero and is 0 when there is no log. At least one
  // zeroed char is kept, so log.data() is a valid, empty string even then.
  std::vector<char> log(static_cast<std::size_t>(len > 1 ? len : 1));
  glGetShaderInfoLog(shader, len, nullptr, log.data());
  LogError(std::string("shader ") + name + (type == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") +
           " does not compile: " + log.data());
  return false;
}

/// Logs why a program did not link.
void LogLinkFailure(const char* name, GLuint program) {
  // Same buffer rule as in Compiled. Finish calls this only when both shaders compiled, so the
  // message is about the link itself, such as an output and input that do not match.
  GLint len = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
  std::vector<char> log(static_cast<std::size_t>(len > 1 ? len : 1));
  glGetProgramInfoLog(program, len, nullptr, log.data());
  LogError(std::string("shader ") + name + " does not link: " + log.data());
}

// Hands the source to the driver and returns at once. The compile status is deliberately not read
// here, since asking could make the caller wait for the compiler. OpenGL copies the text in
// glShaderSource, so `source` may be a temporary. The shader belongs to the caller; for a batch,
// Finish deletes it.
GLuint StartShader(GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

}  // namespace

// Keeps `out` and `name` as bare pointers until Finish, so both must stay valid that long; `*out`
// is not written before then. The text of `defines` is used up during the call. It must end in a
// newline, or the first line of the source would become part of the last define: "#define SKY 2\n"
// works, while without the "\n" the declaration of vDir would be swallowed.
void ProgramBatch::Add(GLuint* out, const char* name, const char* vertexSource, const char* fragmentSource,
                       const std::string& defines) {
  // The target's prelude (its #version line first), then the program's defines.
  const auto withDefines = [&defines](const char* source) { return std::string(kShaderPrelude) + defines + source; };
  // A braced list is evaluated from left to right, so the vertex shader is started first, then the
  // fragment shader, then the program is created.
  Started s{out, name, StartShader(GL_VERTEX_SHADER, withDefines(vertexSource)),
            StartShader(GL_FRAGMENT_SHADER, withDefines(fragmentSource)), glCreateProgram()};
  glAttachShader(s.program, s.vertex);
  glAttachShader(s.program, s.fragment);
  // Linking is requested even though the compiles may have failed. OpenGL allows that and simply
  // fails the link, which is why Finish can judge a program by its link status alone.
  glLinkProgram(s.program);
  started_.push_back(s);
}

// Goes through the whole batch even after a failure, so one run reports every broken program.
// Programs that link are still handed out when others fail, and an empty batch returns true.
bool ProgramBatch::Finish() {
  bool all = true;
  for (const Started& s : started_) {
    // A program that links needs no word on its shaders; one that does not says which one
    // failed to compile, or else why it did not link.
    GLint linked = 0;
    // The only status query for a program that links; the two compile queries are made just for
    // failures.
    glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
    const bool ok = linked != 0;
    if (!ok) {
      // Both results are stored before they are combined. Written as one && expression, a broken
      // vertex shader would hide the message of a broken fragment shader.
      const bool vertex = Compiled(s.name, GL_VERTEX_SHADER, s.vertex);
      const bool fragment = Compiled(s.name, GL_FRAGMENT_SHADER, s.fragment);
      if (vertex && fragment) LogLinkFailure(s.name, s.program);
    }
    // The shaders are still attached, so this only marks them; OpenGL frees them when their
    // program goes. A linked program keeps working without further care for its shaders.
    glDeleteShader(s.vertex);
    glDeleteShader(s.fragment);
    if (!ok) glDeleteProgram(s.program);
    *s.out = ok ? s.program : 0;
    all = all && ok;
  }
  // Makes the batch reusable. Without it a second Finish would delete the same names again and
  // write through old `out` pointers.
  started_.clear();
  return all;
}

// Gives a value from 0 to 1 for a lattice point. For (0, 0) each of the three terms is fract(0.1)
// * 17 = 1.7, so the result is fract(4.913 * 5.1) = fract(25.056), about 0.056.
float SkyHash(float x, float y) {
  // The sky shader's Hash(vec3(x, y, 0)), step by step in single precision.
  const auto fract = [](float v) { return v - std::floor(v); };
  // Subtracting the floor matches GLSL's fract for negative input too: -0.2 gives 0.8, where
  // std::fmod would give -0.2.
  float px = fract(x * 0.3183099f + 0.1f) * 17.0f;
  float py = fract(y * 0.3183099f + 0.1f) * 17.0f;
  // The z term for z = 0, always about 1.7. It is written out like the other two to keep the same
  // steps as the shader.
  float pz = fract(0.0f * 0.3183099f + 0.1f) * 17.0f;
  return fract(px * py * pz * (px + py + pz));
}

// Lit, shadowed, fogged meshes. Per instance: model matrix, tint, emissive (w: unlit flag).
const char* const kMeshVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColour;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
layout(location = 8) in vec4 iTint;
layout(location = 9) in vec4 iEmissive;
layout(location = 10) in vec3 iNormal0;
layout(location = 11) in vec3 iNormal1;
layout(location = 12) in vec3 iNormal2;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColour;
out vec4 vLightPos;
flat out vec4 vEmissive;  // one value per instance
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  // The normal matrix comes with the instance: inverting per vertex is slow on software GL.
  vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
  vColour = aColour * iTint;
  vEmissive = iEmissive;
  vLightPos = uLightViewProj * world;
  gl_Position = uViewProj * world;
}
)";

// Needs SHADOW_TAPS defined. Points outside the shadow map count as lit. The depth bias runs from
// 0.0008 for a surface facing the light (ndl 1) to 0.0033 for one edge-on (ndl 0). Ambient light
// is scaled by 1.0 for a normal straight up and by 0.6 for one straight down. Unlit instances skip
// light and shadow but are still fogged. The colour is not multiplied by alpha, unlike the
// particles' output.
const char* const kMeshFragment = R"(in vec3 vWorld;
in vec3 vNormal;
in vec4 vColour;
in vec4 vLightPos;
flat in vec4 vEmissive;
uniform vec3 uLightDir;
uniform vec3 uLightColour;
uniform vec3 uAmbient;
uniform vec3 uFogColour;
uniform float uFogDensity;
uniform vec3 uCameraPos;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
out vec4 oColour;
float Shadow(float ndl) {
  vec3 p = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0) return 1.0;
  // Steeper surfaces need more bias against acne.
  float bias = 0.0008 + 0.0025 * (1.0 - ndl);
#if SHADOW_TAPS == 1
  // One tap is already filtered 2x2 by the comparison sampler.
  return texture(uShadowMap, vec3(p.xy, p.z - bias));
#else
  float lit = 0.0;
  lit += texture(uShadowMap, vec3(p.xy + vec2(-0.75, -0.75) * uShadowTexel, p.z - bias));
  lit += texture(uShadowMap, vec3(p.xy + vec2( 0.75, -0.75) * uShadowTexel, p.z - bias));
  lit += texture(uShadowMap, vec3(p.xy + vec2(-0.75,  0.75) * uShadowTexel, p.z - bias));
  lit += texture(uShadowMap, vec3(p.xy + vec2( 0.75,  0.75) * uShadowTexel, p.z - bias));
  return lit * 0.25;
#endif
}
void main() {
  vec3 colour;
  if (vEmissive.a > 0.5) {
    colour = vColour.rgb + vEmissive.rgb;
  } else {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndl = max(dot(n, -uLightDir), 0.0);
    // Faces turned away from the light take no key light, shadowed or not.
#if SHADOW_TAPS > 0
    float lit = Shadow(ndl);
#else
    float lit = 1.0;
#endif
    // Faces turned to the sky get a little more of the ambient light than those facing down.
    vec3 ambient = uAmbient * (0.8 + 0.2 * n.y);
    colour = vColour.rgb * (ambient + uLightColour * (ndl * lit)) + vEmissive.rgb;
  }
  float d = uFogDensity * length(vWorld - uCameraPos);
  float fog = 1.0 - exp(-d * d);
  oColour = vec4(mix(colour, uFogColour, clamp(fog, 0.0, 1.0)), vColour.a);
}
)";

// Reads the position and model matrix from the same locations as kMeshVertex (0 and 4 to 7), so
// one vertex layout fits both; move them in both or in neither. uLightViewProj must also be the
// matrix the mesh pass gets, or the depths it compares belong to different points.
const char* const kShadowVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 4) in vec4 iModel0;
layout(location = 5) in vec4 iModel1;
layout(location = 6) in vec4 iModel2;
layout(location = 7) in vec4 iModel3;
uniform mat4 uLightViewProj;
void main() {
  gl_Position = uLightViewProj * (mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0));
}
)";

// Writes no colour: depth comes from the rasteriser. Alpha is not looked at either, so a
// translucent mesh drawn with it casts a full shadow.
const char* const kShadowFragment = R"(void main() {}
)";

// A full-screen triangle at the far plane; drawn after the opaque meshes, so only the
// pixels nothing covers run the sky.
const char* const kSkyVertex = R"(uniform mat4 uInvViewProj;
ZF_NOPERSPECTIVE out vec3 vDir;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  // The ray from the near to the far plane is affine in the screen position, so it is worked
  // out at the three corners and interpolated instead of unprojected at every pixel.
  vec4 nearP = uInvViewProj * vec4(p, -1.0, 1.0);
  vec4 farP = uInvViewProj * vec4(p, 1.0, 1.0);
  vDir = farP.xyz / farP.w - nearP.xyz / nearP.w;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// SKY picks one look at compile time, and a value other than 1, 2 or 3 gives the sunny one. Noise
// depends on uNoise having linear filtering and repeat wrapping: at x = 3.25 the fraction is
// smoothed to 0.156, so the filter mixes about 84% of texel 3 with 16% of texel 4. The four cloud
// layers weigh 0.55, 0.275, 0.1375 and 0.06875, so their sum stays below about 1.03. Stars appear
// in cells whose hash is above 0.985, with a strength factor from 1.2 to 2.1.
const char* const kSkyFragment = R"(ZF_NOPERSPECTIVE in vec3 vDir;
uniform sampler2D uNoise;
const float NOISE_SIZE = 256.0;  // kSkyNoiseSize
uniform vec3 uSunDir;
uniform vec3 uFogColour;
uniform float uTime;
out vec4 oColour;
float Hash(vec3 p) {
  p = fract(p * 0.3183099 + 0.1);
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
// Value noise: Hash at the lattice points, read from a repeating texture of them (texel i
// holds Hash(i, 0)); sampling at i + smoothed fraction lets the bilinear filter do the blend.
float Noise(vec2 x) {
  vec2 i = floor(x);
  vec2 f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return texture(uNoise, (i + f + 0.5) / NOISE_SIZE).r;
}
float Clouds(vec3 dir, float speed) {
  vec2 uv = dir.xz / (dir.y + 0.15) * 1.6 + vec2(uTime * speed, uTime * speed * 0.4);
  float n = 0.0;
  float amp = 0.55;
  for (int i = 0; i < 4; ++i) {
    n += Noise(uv) * amp;
    uv = uv * 2.03 + vec2(1.7, 9.2);
    amp *= 0.5;
  }
  return n;
}
void main() {
  vec3 dir = normalize(vDir);
  float up = clamp(dir.y, 0.0, 1.0);
  float sun = max(dot(dir, uSunDir), 0.0);
  vec3 colour;
#if SKY == 1  // Sunset: violet above, burning orange at the horizon, a big low sun
    vec3 zenith = vec3(0.28, 0.19, 0.42);
    vec3 mid = vec3(0.86, 0.42, 0.30);
    vec3 horizon = vec3(1.00, 0.58, 0.22);
    colour = mix(mid, zenith, smoothstep(0.2, 0.95, up));
    colour = mix(colour, horizon, pow(1.0 - up, 8.0));
    colour += vec3(1.0, 0.55, 0.2) * (pow(sun, 12.0) * 0.5 + pow(sun, 600.0) * 3.0);
#elif SKY == 2  // Night: deep blue, stars, a pale moon
    vec3 zenith = vec3(0.010, 0.015, 0.050);
    vec3 horizon = vec3(0.050, 0.075, 0.170);
    colour = mix(horizon, zenith, pow(up, 0.5));
    vec3 q = dir * 150.0;
    float h = Hash(floor(q));
    if (h > 0.985 && dir.y > 0.02) {
      float twinkle = 0.6 + 0.4 * sin(uTime * 3.0 + h * 100.0);
      float round = smoothstep(0.5, 0.25, length(fract(q) - 0.5));
      colour += vec3(0.9, 0.92, 1.0) * twinkle * round * (1.2 + 60.0 * (h - 0.985));
    }
    vec3 moonDir = normalize(vec3(-0.5, 0.45, 0.6));
    float moon = max(dot(dir, moonDir), 0.0);
    colour += vec3(0.85, 0.88, 0.95) * (smoothstep(0.9993, 0.9996, moon) + pow(moon, 80.0) * 0.08);
#elif SKY == 3  // Cloudy: grey overcast with drifting cloud masses
    vec3 zenith = vec3(0.50, 0.53, 0.58);
    vec3 horizon = vec3(0.72, 0.74, 0.77);
    colour = mix(horizon, zenith, pow(up, 0.6));
    float c = Clouds(dir, 0.02);
    float cover = smoothstep(0.35, 0.75, c);
    vec3 cloud = mix(vec3(0.80, 0.81, 0.83), vec3(0.50, 0.52, 0.55), smoothstep(0.55, 0.95, c));
    colour = mix(colour, cloud, cover * smoothstep(0.0, 0.08, dir.y));
#else  // Sunny: blue gradient, a bright sun, a few fair-weather clouds
    vec3 zenith = vec3(0.20, 0.44, 0.86);
    vec3 horizon = vec3(0.66, 0.81, 0.97);
    colour = mix(horizon, zenith, pow(up, 0.55));
    colour += vec3(1.0, 0.95, 0.8) * (pow(sun, 900.0) * 4.0 + pow(sun, 10.0) * 0.18);
    float c = Clouds(dir, 0.01);
    colour = mix(colour, vec3(0.97), smoothstep(0.62, 0.85, c) * smoothstep(0.02, 0.15, dir.y) * 0.85);
#endif
  // Below the horizon the sky meets the fog, so the ground's edge fades into it.
  colour = mix(colour, uFogColour, smoothstep(0.04, -0.12, dir.y));
  oColour = vec4(colour, 1.0);
}
)";

// Camera-facing billboards in premultiplied alpha: glows add light (alpha 0), squares cover.
const char* const kParticleVertex = R"(layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPositionSize;
layout(location = 2) in vec4 iColour;
layout(location = 3) in vec2 iRotationShape;
uniform mat4 uView;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColour;
flat out float vShape;
void main() {
  float c = cos(iRotationShape.x);
  float s = sin(iRotationShape.x);
  vec2 corner = mat2(c, s, -s, c) * aCorner;
  vec4 viewPos = uView * vec4(iPositionSize.xyz, 1.0);
  viewPos.xy += corner * iPositionSize.w;
  vUv = aCorner * 2.0;
  vColour = iColour;
  vShape = iRotationShape.y;
  gl_Position = uProj * viewPos;
}
)";

// Meant for blending as source + destination * (1 - source alpha). A square outputs its real alpha
// and covers what is behind it; a glow outputs alpha 0, so nothing behind it is dimmed and its
// light is added. The glow fades to nothing at r = 1 and, being squared, has a quarter of its
// strength at r = 0.5.
const char* const kParticleFragment = R"(in vec2 vUv;
in vec4 vColour;
flat in float vShape;
out vec4 oColour;
void main() {
  if (vShape > 0.5) {
    oColour = vec4(vColour.rgb * vColour.a, vColour.a);
  } else {
    float r = length(vUv);
    float a = 1.0 - smoothstep(0.0, 1.0, r);
    a = a * a * vColour.a;
    oColour = vec4(vColour.rgb * a, 0.0);
  }
}
)";

// Trails and world lines: coloured vertices, fogged.
const char* const kColourVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
uniform mat4 uViewProj;
out vec4 vColour;
out vec3 vWorld;
void main() {
  vColour = aColour;
  vWorld = aPosition;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Uses the same fog formula as kMeshFragment, so a line and a mesh at one distance fade alike;
// change both together. With density 0.01 and distance 100, d is 1 and the fog covers about 63%.
// Alpha is left as it came, so fog tints a trail but does not hide it.
const char* const kColourFragment = R"(in vec4 vColour;
in vec3 vWorld;
uniform vec3 uFogColour;
uniform float uFogDensity;
uniform vec3 uCameraPos;
out vec4 oColour;
void main() {
  float d = uFogDensity * length(vWorld - uCameraPos);
  float fog = clamp(1.0 - exp(-d * d), 0.0, 1.0);
  oColour = vec4(mix(vColour.rgb, uFogColour, fog), vColour.a);
}
)";

// The overlay: rounded rectangles and rings from distance functions, images, and text
// from the font's distance atlas. Modes: 0 rectangle, 1 circle or ring, 2 image, 3 text, 4 flat.
const char* const kOverlayVertex = R"(layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec2 aLocal;
layout(location = 3) in vec4 aParams;
layout(location = 4) in vec4 aColour;
uniform vec2 uScreen;
out vec2 vUv;
out vec2 vLocal;
flat out vec4 vParams;
out vec4 vColour;
void main() {
  vUv = aUv;
  vLocal = aLocal;
  vParams = aParams;
  vColour = aColour;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// In modes 0 and 1, d is the distance to the edge, negative inside, and alpha falls from 1 to 0
// over one unit around it. For a circle of radius 10, a point 10 from the centre gets d = 0 and
// alpha 0.5. An outline of 2 lies inside the edge: d = -1 stays fully covered, while the centre (d
// = -10) becomes 8 and vanishes. Rectangles carry their outline in vUv.x, so their texture read
// means nothing and is not used. Text takes 0.5 in the red channel as the glyph's edge. Mode 4
// matches no branch and keeps the plain colour.
const char* const kOverlayFragment = R"(in vec2 vUv;
in vec2 vLocal;
flat in vec4 vParams;
in vec4 vColour;
uniform sampler2D uTexture;
out vec4 oColour;
void main() {
  int mode = int(vParams.x + 0.5);
  // One read serves pictures and text, outside the branches, where its derivatives are defined;
  // a software rasteriser runs every branch anyway, so the shapes share one too.
  vec4 tex = texture(uTexture, vUv);
  float w = clamp(fwidth(tex.r) * 0.7, 0.004, 0.25);
  float alpha = 1.0;
  vec4 colour = vColour;
  if (mode <= 1) {
    // A rounded box: vParams half width, half height, corner radius, the outline thickness in
    // vUv.x. A circle (vParams radius, ring thickness) is the box of its radius with that corner.
    vec2 halfSize = mode == 0 ? vParams.yz : vec2(vParams.y);
    float r = mode == 0 ? vParams.w : vParams.y;
    float outline = mode == 0 ? vUv.x : vParams.z;
    vec2 q = abs(vLocal) - halfSize + vec2(r);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    if (outline > 0.0) d = abs(d + outline * 0.5) - outline * 0.5;
    alpha = clamp(0.5 - d, 0.0, 1.0);
  } else if (mode == 2) {
    colour *= tex;
  } else if (mode == 3) {
    alpha = smoothstep(0.5 - w, 0.5 + w, tex.r);
  }
  oColour = vec4(colour.rgb, colour.a * alpha);
}
)";

}  // namespace zf::render::detail
