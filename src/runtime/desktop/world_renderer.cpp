/*
 * Turns a world's components into submissions to the renderer and keeps the state that outlives a
 * frame. Animate updates the trails and particle effects held in Impl under their components'
 * handles; Submit later reads that same state and draws it. Submit opens the renderer's frame,
 * sets the environment, then sends meshes, avatars, effects and name labels ahead of the canvases;
 * the frame stays open until EndFrame, which Render calls. Named meshes are built from a table of
 * recipes on first use and cached until the WorldRenderer is destroyed.
 */
#include "runtime/desktop/world_renderer.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/effects.h"
#include "runtime/desktop/render_space.h"
#include "runtime/render/camera.h"
#include "runtime/render/humanoid.h"
#include "runtime/render/meshgen.h"
#include "runtime/render/particles.h"
#include "runtime/render/renderer.h"
#include "runtime/render/trail.h"

namespace zf::desktop {

namespace {

// The humanoid's generated height; AvatarRenderer::height scales it.
constexpr float kHumanoidHeight = 1.78f;
// The subdivisions of the ball that casts the ball's shadow (the ball itself has four).
constexpr int kBallShadowSubdivisions = 2;

// Packs the index into the high 32 bits and the generation into the low ones: index 3, generation
// 2 gives 0x0000000300000002. With the generation in the key, a new component that reuses an index
// doesn't inherit the trail or effect of the old one.
uint64_t KeyOf(Handle h) { return (static_cast<uint64_t>(h.index) << 32) | h.generation; }

glm::vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

/// How to make and draw one named mesh.
struct MeshRecipe {
  // Must be unique in the table: Mesh goes on looking after a match, so a second row of the same
  // name would replace the first and its uploaded mesh would never be released.
  const char* name;
  MeshFacing facing;
  // An upper limit: MeshRenderer::castShadows can turn the shadow off for one object, but can't
  // give one to a mesh whose recipe has none.
  bool castsShadow;
  // Forces blending even at full alpha. An opaque recipe still becomes transparent when its
  // object's colour has an alpha below 0.999.
  bool transparent;
  bool doubleSided;
  std::function<render::MeshData(const PitchMeshSizes&)> make;
  bool background = false;  ///< the ground: drawn after what stands on it
  /// A cheaper mesh that casts the shadow instead (none: the mesh casts its own).
  std::function<render::MeshData(const PitchMeshSizes&)> makeShadow = nullptr;
};

render::PitchOptions PitchFor(const PitchMeshSizes& L) {
  render::PitchOptions p;
  p.length = 2.0f * L.halfLength;
  p.width = 2.0f * L.halfWidth;
  // The grass reaches the end walls; the side walls stand on it.
  p.runOff = std::max(L.sideMargin, L.endMargin);
  return p;
}

// The walls stand closer to the touch lines than behind the goal lines: a pitch longer by the
// difference with the side margin as its run-off puts all four where the physics has them.
render::PitchOptions WallsFor(const PitchMeshSizes& L) {
  // With a half length of 20, an end margin of 5 and a side margin of 2, the length is 2 * (20 + 5
  // - 2) = 46 and the run-off 2: the end walls stand at 23 + 2 = 25, which is 20 + 5, and the side
  // walls 2 outside the touch lines.
  render::PitchOptions p = PitchFor(L);
  p.length = 2.0f * (L.halfLength + L.endMargin - L.sideMargin);
  p.runOff = L.sideMargin;
  return p;
}

render::GoalOptions GoalFor(const PitchMeshSizes& L) {
  render::GoalOptions g;
  g.mouthWidth = L.goalWidth;
  g.mouthHeight = L.goalHeight;
  g.depth = L.goalDepth;
  g.postRadius = L.postRadius;
  return g;
}

// Built once, on the first call, and never changed after that: each MeshEntry keeps a pointer to
// its row, which would dangle if the vector grew.
const std::vector<MeshRecipe>& Recipes() {
  static const std::vector<MeshRecipe> recipes = {
      {"Pitch", MeshFacing::Aligned, false, false, false,
       [](const PitchMeshSizes& L) { return render::MakePitch(PitchFor(L)); }, true},
      {"Stands", MeshFacing::Aligned, false, false, false,
       [](const PitchMeshSizes& L) { return render::MakeStands(WallsFor(L)); }},
      {"Borders", MeshFacing::Aligned, true, false, false,
       [](const PitchMeshSizes& L) {
         render::BorderOptions b;
         b.height = L.wallHeight;
         b.thickness = L.wallThickness;
         return render::MakeBorders(WallsFor(L), b);
       }},
      {"GoalFrame", MeshFacing::Aligned, true, false, false,
       [](const PitchMeshSizes& L) { return render::MakeGoal(GoalFor(L)).frame; }},
      {"GoalNet", MeshFacing::Aligned, false, false, true,
       [](const PitchMeshSizes& L) { return render::MakeGoal(GoalFor(L)).net; }},
      // The ball's shadow is a soft disc a few shadow-map texels wide: a coarse ball casts the
      // same one for a sixteenth of the triangles.
      {"Ball", MeshFacing::Aligned, true, false, false,
       [](const PitchMeshSizes& L) { return render::MakeBall(L.ballRadius); }, false,
       [](const PitchMeshSizes& L) { return render::MakeBall(L.ballRadius, kBallShadowSubdivisions); }},
      {"GroundMarker", MeshFacing::Aligned, false, true, false,
       [](const PitchMeshSizes&) { return render::MakeGroundMarker(); }},
      {"BallArrow", MeshFacing::Forward, false, true, false,
       [](const PitchMeshSizes&) { return render::MakeBallArrow(); }},
      {"KeeperArea", MeshFacing::Aligned, false, true, true,
       [](const PitchMeshSizes&) {
         // A unit quad on the ground, facing up; the object's scale gives its size.
         render::MeshData quad;
         // The turn of -90 degrees about x carries +z to +y, which lays the upright quad flat.
         quad.Append(render::MakeLabelQuad(1.0f, 1.0f, 0.04f, glm::vec4(1.0f)),
                     glm::rotate(glm::mat4(1.0f), -glm::half_pi<float>(), glm::vec3(1, 0, 0)));
         return quad;
       }},
  };
  return recipes;
}

/// The renderer's clip time for an animator state: seconds over the clip's length.
float Normalized(const Animator& anim, const std::string& clip, float seconds) {
  // A missing controller, an unknown clip or a length of zero counts as one second, so the
  // division is always defined. Otherwise 0.3 s into a 1.2 s clip gives 0.25. The result isn't
  // clamped.
  const AnimationClip* c = anim.controller ? anim.controller->FindClip(clip) : nullptr;
  const float length = c && c->length > 0.0f ? c->length : 1.0f;
  return seconds / length;
}

}  // namespace

// Starts from a sky preset and overrides only what the given objects describe: without settings
// the sunny preset keeps its own fog, without a light it keeps its own key light and shadow
// setting.
render::Environment EnvironmentFor(const RenderSettings* settings, const Light* light) {
  render::SkyMaterial sky = render::SkyMaterial::Sunny;
  if (settings) {
    if (auto m = render::SkyMaterialFromName(settings->skyMaterial)) {
      sky = *m;
    } else {
      // Static because this runs on every Submit: insert succeeds only the first time a name is
      // met, so each unknown name is logged once and not once a frame.
      static std::set<std::string> reported;
      if (reported.insert(settings->skyMaterial).second)
        Log::Warning("World renderer: no sky material \"" + settings->skyMaterial + "\"; the sunny sky is shown");
    }
  }
  render::Environment env = render::SkyPreset(sky);
  if (settings) {
    env.fogColour = Rgb(settings->fogColor);
    env.fogDensity = settings->fog ? settings->fogDensity : 0.0f;
  }
  if (light) {
    env.keyLightIntensity = light->intensity;
    // The light's colour tints the preset's and doesn't replace it, so a white light leaves the
    // sky's own light colour; the intensity above does replace the preset's.
    env.keyLightColour *= Rgb(light->color);
    env.keyLightDirection = ToRenderPoint(light->transform().forward());
    env.shadows = light->castShadows;
  }
  return env;
}

struct WorldRenderer::MeshEntry {
  render::MeshId id;
  // Points into the static table of Recipes, so it stays valid as long as the entry.
  const MeshRecipe* recipe = nullptr;
  render::MeshId shadow;  ///< casts the shadow instead of `id` when set
};

struct WorldRenderer::Impl {
  // An empty optional records a name that could not be made, so it is neither tried nor reported
  // again.
  std::unordered_map<std::string, std::optional<MeshEntry>> meshes;
  std::optional<render::HumanoidMeshes> humanoid;
  struct Trail {
    render::TrailHistory history;
    // The component's clear count as last seen; a different count in Animate empties the ribbon.
    uint32_t clears = 0;
    glm::vec3 last{0.0f};
    float width = 0.3f;
    Color color{1.0f};
    // Reset at the start of each Animate and set again for every enabled component found; entries
    // left false are the ones to retire.
    bool seen = false;
  };
  std::unordered_map<uint64_t, Trail> trails;
  struct Effect {
    render::ParticleSystem system;
    // The component's play count already acted on; Animate starts the system when the two differ.
    uint32_t playCount = 0;
    Color color{1.0f};
    float size = 1.0f;
    bool seen = false;
  };
  std::unordered_map<uint64_t, Effect> effects;
  // Gathers the particles of all effects for one submission. It is empty between frames and a
  // member so that its memory is reused.
  std::vector<render::Particle> particles;
  // Gives each new effect its own seed, so two effects of the same kind don't start from the same
  // one.
  uint32_t seedCounter = 1;
};

WorldRenderer::WorldRenderer(render::Renderer& renderer, WorldRendererOptions options)
    : renderer_(renderer),
      options_(std::move(options)),
      ui_(std::make_unique<UiPainter>(renderer)),
      impl_(std::make_unique<Impl>()) {
  // Reads options_, since the parameter has already been moved from.
  ui_->SetKeyCaps(options_.keyCaps);
}

// Uses the renderer to release the meshes, so the renderer has to outlive this object.
WorldRenderer::~WorldRenderer() {
  for (auto& [name, entry] : impl_->meshes) {
    if (!entry) continue;
    renderer_.ReleaseMesh(entry->id);
    if (entry->shadow) renderer_.ReleaseMesh(entry->shadow);
  }
}

// Returns the cached mesh, making it on the first request, or null when the name has no recipe or
// its upload failed. The pointer stays good while other meshes are added: an unordered_map doesn't
// move its elements when it grows, and entries are never erased.
const WorldRenderer::MeshEntry* WorldRenderer::Mesh(const std::string& name) {
  auto found = impl_->meshes.find(name);
  if (found != impl_->meshes.end()) return found->second ? &*found->second : nullptr;
  std::optional<MeshEntry> entry;
  for (const MeshRecipe& r : Recipes()) {
    if (name != r.name) continue;
    const render::MeshId id = renderer_.UploadMesh(r.make(options_.pitch));
    if (id)
      entry = MeshEntry{id, &r, r.makeShadow ? renderer_.UploadMesh(r.makeShadow(options_.pitch)) : render::MeshId{}};
  }
  if (!entry) Log::Warning("World renderer: no mesh named \"" + name + "\"; objects showing it are not drawn");
  auto& slot = impl_->meshes[name];
  slot = entry;
  return slot ? &*slot : nullptr;
}

// Matches the kept trails and effects to the enabled components by mark and sweep: clear every
// mark, mark what is found, then retire the rest. A trail goes at once with its component, while
// an effect stays until its last particles have died.
void WorldRenderer::Animate(const World& world) {
  const float dt = world.time().deltaTime();
  const auto now = static_cast<float>(world.time().gameTime());
  Impl& s = *impl_;

  for (auto& [key, t] : s.trails) t.seen = false;
  for (const TrailRenderer* tr : world.FindObjectsOfType<TrailRenderer>()) {
    if (!tr->enabled()) continue;
    auto [it, added] =
        s.trails.try_emplace(KeyOf(tr->handle()), Impl::Trail{render::TrailHistory(32, 0.12f, tr->time)});
    Impl::Trail& t = it->second;
    t.seen = true;
    t.width = tr->width;
    t.color = tr->color;
    const glm::vec3 p = ToRenderPoint(tr->transform().position());
    // A jump (a reset to the centre spot) starts a new ribbon instead of a streak across.
    if (tr->clearCount() != t.clears || (!added && glm::length(p - t.last) > 4.0f)) t.history.Clear();
    // Updated only after the test above, which compares this frame with the one before. The
    // position is kept even while the trail isn't emitting, so the test measures one frame's move
    // and not the distance covered during a pause.
    t.clears = tr->clearCount();
    t.last = p;
    if (tr->emitting) t.history.Add(p, now);
  }
  std::erase_if(s.trails, [](const auto& kv) { return !kv.second.seen; });

  for (auto& [key, e] : s.effects) e.seen = false;
  for (const ParticleSystem* ps : world.FindObjectsOfType<ParticleSystem>()) {
    if (!ps->enabled()) continue;
    const uint64_t key = KeyOf(ps->handle());
    auto it = s.effects.find(key);
    if (it == s.effects.end()) {
      auto def = render::FindParticleEffect(ps->effect);
      // Nothing is stored for an unknown effect name, so the lookup is made again next frame and a
      // name corrected later is picked up.
      if (!def) continue;
      it = s.effects.emplace(key, Impl::Effect{render::ParticleSystem(std::move(*def), s.seedCounter++)}).first;
      // A system first seen while it plays starts now; one that played before is left alone.
      it->second.playCount = ps->isPlaying() ? ps->playCount() - 1 : ps->playCount();
    }
    Impl::Effect& e = it->second;
    e.seen = true;
    e.color = ps->color;
    e.size = ps->size;
    const glm::vec3 origin = ToRenderPoint(ps->transform().position());
    if (ps->playCount() != e.playCount) {
      // A loop asked to play again while it runs keeps running; a burst restarts.
      if (!(ps->loop && e.system.IsPlaying())) e.system.Play(origin);
      e.playCount = ps->playCount();
    }
    // Only loops are cut short when their component stops; a burst already started runs to its own
    // end.
    if (!ps->isPlaying() && e.system.IsPlaying() && ps->loop) e.system.Stop();
    e.system.SetOrigin(origin);
  }
  for (auto& [key, e] : s.effects) {
    // A system whose object was hidden or destroyed lets its last particles fade.
    if (!e.seen && e.system.IsPlaying()) e.system.Stop();
    e.system.Tick(dt);
  }
  // A finished effect whose component is still enabled is kept, because its play count is what
  // stops a burst from starting over: a fresh entry made while isPlaying is true would play it
  // again.
  std::erase_if(s.effects, [](const auto& kv) { return !kv.second.seen && !kv.second.system.IsAlive(); });
}

void WorldRenderer::Submit(const World& world) {
  stats_ = {};
  const Camera* camera = Camera::main(world);
  render::FrameView view;
  if (camera) {
    view.view = ToRenderView(*camera);
    view.fovYDegrees = camera->fieldOfView;
    view.nearPlane = camera->nearClipPlane;
    view.farPlane = camera->farClipPlane;
    view.viewportSize = {camera->pixelWidth(), camera->pixelHeight()};
    stats_.camera = true;
  } else {
    // Without a main camera only the environment and the canvases are drawn, from this fixed
    // viewpoint; the frame must still be begun for them.
    view.view = render::LookAtView({0.0f, 12.0f, 30.0f}, {0.0f, 0.0f, 0.0f});
  }
  renderer_.BeginFrame(view);

  // The first enabled directional light found is the key light; any others have no effect. It
  // stays null when there is none, which EnvironmentFor accepts.
  const Light* key = nullptr;
  for (const Light* l : world.FindObjectsOfType<Light>())
    if (l->enabled() && l->type == LightType::Directional) {
      key = l;
      break;
    }
  render::Environment env = EnvironmentFor(RenderSettings::Current(world), key);
  env.timeSeconds = static_cast<float>(world.time().realTime());
  renderer_.SetEnvironment(env);

  const WorldLayers& layers = options_.layers;
  if (camera) {
    if (layers.meshes) SubmitMeshes(world);
    if (layers.avatars) SubmitAvatars(world);
    // The same clock that Animate stamps the trail points with; with another one their ages would
    // be wrong.
    if (layers.effects) SubmitEffects(static_cast<float>(world.time().gameTime()));
    if (layers.labels) ui_->PaintNameLabels(world, *camera);
  }
  // The key caps beside the touch controls name keys: not shown while fingers play.
  const IInput* input = world.services().input;
  // A world without an input service counts as having a keyboard, so its caps are shown.
  ui_->ShowKeyCaps(input == nullptr || input->keyboardOrGamepad());
  if (layers.ui) ui_->PaintCanvases(world);
  stats_.texts = ui_->drawnTexts();
  stats_.images = ui_->drawnImages();
}

void WorldRenderer::Render(const World& world) {
  Submit(world);
  renderer_.EndFrame();
}

void WorldRenderer::SubmitMeshes(const World& world) {
  for (const MeshRenderer* mr : world.FindObjectsOfType<MeshRenderer>()) {
    if (!mr->enabled() || mr->mesh.empty()) continue;
    const MeshEntry* mesh = Mesh(mr->mesh);
    if (!mesh) continue;
    const MeshRecipe& r = *mesh->recipe;
    render::Material m;
    m.tint = mr->color;
    m.unlit = mr->unlit;
    m.transparent = r.transparent || mr->color.a < 0.999f;
    m.doubleSided = r.doubleSided;
    // Transparency wins over both shadow settings: an opaque mesh tinted to an alpha of 0.5 also
    // stops casting its shadow.
    m.castsShadow = r.castsShadow && mr->castShadows && !m.transparent;
    m.background = r.background;
    const glm::mat4 model = ToRenderModel(mr->transform().LocalToWorld(), r.facing);
    // The cheaper mesh goes in with the same model matrix for the shadow alone, and the visible
    // one then stops casting, or the shadow would be drawn twice. If the cheaper mesh failed to
    // upload, its id is unset and the visible mesh casts its own.
    if (m.castsShadow && mesh->shadow) {
      render::Material stand = m;
      stand.shadowOnly = true;
      renderer_.Submit(mesh->shadow, model, stand);
      m.castsShadow = false;
    }
    renderer_.Submit(mesh->id, model, m);
    ++stats_.meshes;
  }
}

void WorldRenderer::SubmitAvatars(const World& world) {
  Impl& s = *impl_;
  const auto avatars = world.FindObjectsOfType<AvatarRenderer>();
  if (avatars.empty()) return;
  // Uploaded when the first avatar turns up and shared by all of them, so a world without avatars
  // doesn't pay for it.
  if (!s.humanoid) s.humanoid = render::HumanoidMeshes::Upload(renderer_);
  for (const AvatarRenderer* avatar : avatars) {
    if (!avatar->enabled()) continue;
    const GameObject& model = avatar->gameObject();

    render::HumanoidPose pose;
    // An avatar with no Animator, or one with no current clip, falls through to the first moment
    // of "Idle".
    if (const Animator* anim = model.GetComponent<Animator>(); anim && !anim->currentClip().empty()) {
      pose = render::ComputePose(anim->currentClip(), anim->normalizedTime());
      if (anim->isInTransition() && !anim->previousClip().empty()) {
        const render::HumanoidPose from =
            render::ComputePose(anim->previousClip(), Normalized(*anim, anim->previousClip(), anim->previousTime()));
        pose = render::BlendPoses(from, pose, anim->blendWeight());
      }
    } else {
      pose = render::ComputePose("Idle", 0.0f);
    }

    // The side's look is only the base: active direct children replace its parts and colours in
    // child order, so the last one for a kit slot wins.
    render::HumanoidLook look = render::HumanoidLook::ForSide(avatar->side, false);
    look.skin = avatar->skinColor;
    bool hairColoured = false;
    for (const GameObject* child : model.children()) {
      if (!child->activeSelf()) continue;
      const AvatarPart* part = child->GetComponent<AvatarPart>();
      if (!part) continue;
      const std::string& slot = part->slot;
      if (slot == "KitShirt") {
        look.shirt = part->color;
      } else if (slot == "KitShorts") {
        look.shorts = part->color;
      } else if (slot == "KitSocks") {
        look.socks = part->color;
      } else if (look.Equip(slot, part->variant)) {
        // Hair and beard share one colour, and the Hair part decides it in whichever order the two
        // come: a Beard sets it only while no Hair has been met, and a later Hair overwrites it.
        if (slot == "Hair" || (slot == "Beard" && !hairColoured)) {
          look.hair = part->color;
          hairColoured = slot == "Hair";
        }
        if (slot == "Shoes") look.shoes = part->color;
      }
    }
    // A keeper wears the goalkeeper's shirt of its side, so both stand out from the field players.
    if (avatar->keeper) {
      // Has to follow the parts, whose KitShirt and KitSocks colours it overrides; the shorts keep
      // the colour they had.
      const render::Kit keeper = render::KitForSide(avatar->side, true);
      look.shirt = keeper.shirt;
      look.socks = keeper.socks;
    }

    // A height of 0.89 gives a scale of 0.5; zero or a negative height means the generated size.
    const float scale = avatar->height > 0.0f ? avatar->height / kHumanoidHeight : 1.0f;
    const glm::mat4 root =
        ToRenderModel(glm::scale(model.transform().LocalToWorld(), glm::vec3(scale)), MeshFacing::Forward);
    render::SubmitHumanoid(renderer_, *s.humanoid, root, pose, look);
    ++stats_.avatars;
  }
}

void WorldRenderer::SubmitEffects(float now) {
  Impl& s = *impl_;
  for (auto& [key, t] : s.trails) {
    const std::vector<glm::vec3>& points = t.history.Points(now);
    // A ribbon needs two points, so a trail that has just been cleared draws nothing yet.
    if (points.size() < 2) continue;
    render::TrailStyle style;
    style.headWidth = t.width;
    style.tailWidth = t.width * 0.1f;
    style.headColour = t.color;
    // The same colour at zero alpha, so the tail fades out without shifting towards black.
    style.tailColour = Color(t.color.r, t.color.g, t.color.b, 0.0f);
    renderer_.SubmitTrail(points, style);
    ++stats_.trails;
  }
  for (auto& [key, e] : s.effects) {
    // Copied by value on purpose: multiplying the system's own particles would apply the colour
    // and size again at every Submit.
    for (render::Particle p : e.system.Particles()) {
      p.colour *= e.color;
      p.size *= e.size;
      s.particles.push_back(p);
    }
  }
  if (!s.particles.empty()) renderer_.SubmitParticles(s.particles);
  stats_.particles = static_cast<int>(s.particles.size());
  s.particles.clear();
}

}  // namespace zf::desktop
