#pragma once
// Draws a world through the renderer. Each frame it walks the active objects and submits what
// their components describe: MeshRenderers (each named mesh generated and uploaded once, then
// drawn instanced), avatars (posed from their Animator, dressed from their active AvatarParts),
// trails and particle effects, the sky, fog and key light from the RenderSettings and the
// Light, seen by the main camera; then the name labels and the UI canvases on top.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "runtime/desktop/ui_painter.h"
#include "vocabulary/pitch.h"

namespace zf {

class Camera;
class Light;
class RenderSettings;

namespace render {
class Renderer;
struct Environment;
}  // namespace render

namespace desktop {

/// What a frame draws; everything by default. Turning a layer off helps to see what another
/// one contributes (tests, debugging).
struct WorldLayers {
  bool meshes = true;  ///< MeshRenderers: pitch, stands, goals, ball, markers
  bool avatars = true;
  bool effects = true;  ///< trails and particles
  bool labels = true;   ///< user names over the avatars
  bool ui = true;       ///< the canvases
};

/// The sizes the named meshes are generated with. The app fills them from the game's pitch and
/// ball (the same numbers the physics uses); the defaults are those of the standard pitch.
struct PitchMeshSizes {
  /// Playing area: x from -halfLength to +halfLength, z from -halfWidth to +halfWidth.
  float halfLength = vocab::pitch::kHalfLength;
  float halfWidth = vocab::pitch::kHalfWidth;
  /// Walls stand this far outside the touch lines and behind the goal lines.
  float sideMargin = vocab::pitch::kSideMargin;
  float endMargin = vocab::pitch::kEndMargin;
  float wallHeight = vocab::pitch::kWallHeight;
  float wallThickness = vocab::pitch::kWallThickness;
  float goalWidth = vocab::pitch::kGoalWidth;
  float goalHeight = vocab::pitch::kGoalHeight;
  float goalDepth = vocab::pitch::kGoalDepth;
  float postRadius = vocab::pitch::kPostRadius;
  float ballRadius = vocab::pitch::kBallRadius;
};

struct WorldRendererOptions {
  /// The pitch the meshes are generated for.
  PitchMeshSizes pitch;
  /// Key caps beside the HUD's controls (empty: none, as on a phone).
  std::vector<KeyCap> keyCaps;
  WorldLayers layers;
};

/// What the last submitted frame held.
struct WorldFrameStats {
  int meshes = 0;  ///< MeshRenderers submitted
  int avatars = 0;
  int particles = 0;
  int trails = 0;
  int texts = 0;        ///< UI texts drawn
  int images = 0;       ///< UI images drawn
  bool camera = false;  ///< a main camera saw the scene
};

/// The engine's sky material name as the renderer's environment: the material's look, with the
/// fog of the RenderSettings and the intensity of the key Light when they are given (either may be null).
render::Environment EnvironmentFor(const RenderSettings* settings, const Light* light);

class WorldRenderer {
 public:
  explicit WorldRenderer(render::Renderer& renderer, WorldRendererOptions options = {});
  ~WorldRenderer();
  WorldRenderer(const WorldRenderer&) = delete;
  WorldRenderer& operator=(const WorldRenderer&) = delete;

  /// Advances what lives from frame to frame, trails and particles, by the world's last frame
  /// (game time: slow motion slows them too). Call once after every world frame, drawn or not.
  void Animate(const World& world);
  /// Starts the renderer's frame and submits the whole scene and the UI: all of a frame's CPU
  /// work except the renderer's EndFrame.
  void Submit(const World& world);
  /// Submit, then EndFrame: the frame is drawn and ready to be shown or read back.
  void Render(const World& world);

  /// What the last Submit drew.
  const WorldFrameStats& stats() const { return stats_; }
  /// The parts of the frame that are drawn.
  const WorldLayers& layers() const { return options_.layers; }
  /// Chooses the parts of the frame to draw from the next Submit on.
  void SetLayers(const WorldLayers& layers) { options_.layers = layers; }
  /// The renderer it submits to.
  render::Renderer& renderer() { return renderer_; }
  /// The UI half of the frame.
  UiPainter& ui() { return *ui_; }

 private:
  struct MeshEntry;
  struct Impl;
  const MeshEntry* Mesh(const std::string& name);
  void SubmitMeshes(const World& world);
  void SubmitAvatars(const World& world);
  void SubmitEffects(float now);

  render::Renderer& renderer_;
  WorldRendererOptions options_;
  std::unique_ptr<UiPainter> ui_;
  std::unique_ptr<Impl> impl_;
  WorldFrameStats stats_;
};

}  // namespace desktop
}  // namespace zf
