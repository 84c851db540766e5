/*
 * Dresses, poses and draws avatars from piece meshes that are uploaded once and shared.
 * HumanoidMeshes::Upload must run first; after that, SubmitHumanoid lets BuildHumanoid turn a pose
 * and a look into a list of pieces, and passes these to the renderer. Each piece names a body
 * part, which selects its matrix, and a colour role, which the look resolves at draw time, so a
 * change of kit needs no new mesh.
 */
#include "runtime/render/humanoid.h"

#include "runtime/render/meshgen.h"
#include "runtime/render/render_log.h"
#include "vocabulary/sides.h"

namespace zf::render {

// The side must match a name exactly. A goalkeeper's socks change along with the shirt, while
// shorts and shoes stay the side's own; the flag has no effect on the neutral kit.
Kit KitForSide(std::string_view side, bool goalkeeper) {
  Kit k;
  if (side == vocab::kRedSideName) {
    k.shirt = goalkeeper ? glm::vec4(0.95f, 0.55f, 0.10f, 1.0f) : glm::vec4(0.86f, 0.10f, 0.10f, 1.0f);
    k.shorts = glm::vec4(0.95f, 0.95f, 0.95f, 1.0f);
    k.socks = goalkeeper ? glm::vec4(0.95f, 0.55f, 0.10f, 1.0f) : glm::vec4(0.86f, 0.10f, 0.10f, 1.0f);
    k.shoes = glm::vec4(0.10f, 0.10f, 0.10f, 1.0f);
  } else if (side == vocab::kBlueSideName) {
    k.shirt = goalkeeper ? glm::vec4(0.10f, 0.80f, 0.75f, 1.0f) : glm::vec4(0.10f, 0.25f, 0.88f, 1.0f);
    k.shorts = glm::vec4(0.08f, 0.12f, 0.35f, 1.0f);
    k.socks = goalkeeper ? glm::vec4(0.10f, 0.80f, 0.75f, 1.0f) : glm::vec4(0.10f, 0.25f, 0.88f, 1.0f);
    k.shoes = glm::vec4(0.95f, 0.95f, 0.95f, 1.0f);
  } else {
    k.shirt = glm::vec4(0.62f, 0.62f, 0.64f, 1.0f);
    k.shorts = glm::vec4(0.25f, 0.25f, 0.27f, 1.0f);
    k.socks = glm::vec4(0.62f, 0.62f, 0.64f, 1.0f);
    k.shoes = glm::vec4(0.12f, 0.12f, 0.12f, 1.0f);
  }
  return k;
}

HumanoidLook HumanoidLook::ForSide(std::string_view side, bool goalkeeper) {
  HumanoidLook look;
  look.SetKit(KitForSide(side, goalkeeper));
  return look;
}

// Touches the four clothing colours only, so skin, hair and equipped cosmetics survive a change of
// side.
void HumanoidLook::SetKit(const Kit& kit) {
  shirt = kit.shirt;
  shorts = kit.shorts;
  socks = kit.socks;
  shoes = kit.shoes;
}

bool HumanoidLook::Equip(std::string_view slotName, std::string_view variant) {
  const auto slot = CosmeticSlotFromName(slotName);
  if (!slot) {
    detail::LogWarning("unknown cosmetic type \"" + std::string(slotName) + "\"");
    return false;
  }
  // Stores a copy, so the caller's text may go away. The variant name is not checked here;
  // HumanoidMeshes::Variant resolves it at drawing time.
  cosmetics[static_cast<std::size_t>(*slot)] = std::string(variant);
  return true;
}

const glm::vec4& HumanoidLook::Colour(LookColour role) const {
  switch (role) {
    case LookColour::Skin:
      return skin;
    case LookColour::Hair:
      return hair;
    case LookColour::Shirt:
      return shirt;
    case LookColour::Shorts:
      return shorts;
    case LookColour::Socks:
      return socks;
    case LookColour::Shoes:
      return shoes;
  }
  // Reached only by a value outside the enum. Like the cases above, it returns a reference into
  // this look, which must outlive its use.
  return skin;
}

HumanoidMeshes HumanoidMeshes::Upload(Renderer& renderer) {
  HumanoidMeshes m;
  const auto upload = [&renderer](const std::vector<BodyPiece>& pieces, std::vector<PieceMesh>& out) {
    for (const BodyPiece& p : pieces) {
      const MeshId id = renderer.UploadMesh(p.mesh);
      // A failed upload costs only its own piece; the rest of the variant is still drawn.
      if (id) out.push_back({p.part, p.colour, id});
    }
  };
  upload(MakeBodyPieces(), m.body_);
  for (std::size_t s = 0; s < kCosmeticSlotCount; ++s) {
    const auto slot = static_cast<CosmeticSlot>(s);
    for (std::string_view name : CosmeticVariants(slot)) {
      // Only a view of the name is kept, so the text behind CosmeticVariants must live as long as
      // these meshes.
      Named n{name, {}};
      upload(MakeCosmeticPieces(slot, name), n.pieces);
      // Added even when no piece was uploaded, so the name stays known and the first entry, which
      // serves as the default, does not shift.
      m.variants_[s].push_back(std::move(n));
    }
  }
  return m;
}

// The span points into this object and is valid only while it lives unchanged.
std::span<const HumanoidMeshes::PieceMesh> HumanoidMeshes::Variant(CosmeticSlot slot, std::string_view name) const {
  const auto& list = variants_[static_cast<std::size_t>(slot)];
  // Guards the list.front() calls below.
  if (list.empty()) return {};
  for (const Named& n : list) {
    if (n.name == name) return n.pieces;
  }
  if (!name.empty()) {
    detail::LogWarningOnce("unknown " + std::string(CosmeticSlotName(slot)) + " variant \"" + std::string(name) +
                           "\", showing " + std::string(list.front().name));
  }
  return list.front().pieces;
}

void BuildHumanoid(const HumanoidMeshes& meshes, const glm::mat4& root, const HumanoidPose& pose,
                   const HumanoidLook& look, std::vector<PartDraw>& out) {
  const HumanoidSkeleton skeleton = ComputeSkeleton(pose);
  std::array<glm::mat4, kBodyPartCount> world;
  // Matrices are worked out once per body part, since several pieces can hang on one part. The
  // root stands on the left: a piece is posed in avatar space first, then placed in the world.
  for (std::size_t i = 0; i < kBodyPartCount; ++i) world[i] = root * skeleton.parts[i];
  const auto add = [&](std::span<const HumanoidMeshes::PieceMesh> pieces) {
    for (const auto& p : pieces)
      out.push_back({p.mesh, world[static_cast<std::size_t>(p.part)], look.Colour(p.colour)});
  };
  add(meshes.Body());
  for (std::size_t s = 0; s < kCosmeticSlotCount; ++s)
    add(meshes.Variant(static_cast<CosmeticSlot>(s), look.cosmetics[s]));
}

void SubmitHumanoid(Renderer& renderer, const HumanoidMeshes& meshes, const glm::mat4& root, const HumanoidPose& pose,
                    const HumanoidLook& look, const Material& base) {
  thread_local std::vector<PartDraw> parts;
  // BuildHumanoid appends, so without this the previous avatar would be submitted again. Clearing
  // keeps the memory for the next call on this thread.
  parts.clear();
  BuildHumanoid(meshes, root, pose, look, parts);
  Material m = base;
  for (const PartDraw& p : parts) {
    // Starts from base.tint each time; multiplying m.tint instead would carry each piece's colour
    // into the next.
    m.tint = base.tint * p.colour;
    renderer.Submit(p.mesh, p.model, m);
  }
}

}  // namespace zf::render
