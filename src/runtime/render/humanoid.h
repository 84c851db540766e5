#pragma once
// Avatars: body parts posed by a HumanoidPose, dressed in a kit and cosmetic variants.
// Each part mesh is uploaded once and shared, so ten avatars cost one instanced draw per
// distinct part mesh, not one per part.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "runtime/render/body.h"
#include "runtime/render/pose.h"
#include "runtime/render/renderer.h"

namespace zf::render {

/// The kit colours of a side.
struct Kit {
  glm::vec4 shirt{1.0f};
  glm::vec4 shorts{1.0f};
  glm::vec4 socks{1.0f};
  glm::vec4 shoes{1.0f};
};

/// The kit of "Red" or "Blue" (a goalkeeper wears a different shirt of the side's family);
/// any other side, "" included, gets a neutral grey kit.
Kit KitForSide(std::string_view side, bool goalkeeper = false);

/// How an avatar looks: its colours and one cosmetic variant name per slot.
struct HumanoidLook {
  glm::vec4 skin{0.87f, 0.68f, 0.53f, 1.0f};
  glm::vec4 hair{0.20f, 0.13f, 0.08f, 1.0f};
  glm::vec4 shirt{0.6f, 0.6f, 0.6f, 1.0f};
  glm::vec4 shorts{0.25f, 0.25f, 0.25f, 1.0f};
  glm::vec4 socks{0.6f, 0.6f, 0.6f, 1.0f};
  glm::vec4 shoes{0.12f, 0.12f, 0.12f, 1.0f};
  /// Variant name per slot (index = CosmeticSlot); "" or an unknown name shows the default.
  std::array<std::string, kCosmeticSlotCount> cosmetics;

  /// A default-looking avatar in a side's kit.
  static HumanoidLook ForSide(std::string_view side, bool goalkeeper = false);
  /// Puts on a side's kit colours.
  void SetKit(const Kit& kit);
  /// Equips a variant by its item type name and variant name ("Hair", "Hair_Mohawk"). Returns
  /// false (and changes nothing) for an unknown type; an unknown variant is kept and shows the default.
  bool Equip(std::string_view slotName, std::string_view variant);
  /// The colour a piece of this colour role is painted with.
  const glm::vec4& Colour(LookColour role) const;
};

/// The uploaded meshes of the bare body and every cosmetic variant.
class HumanoidMeshes {
 public:
  struct PieceMesh {
    BodyPart part;
    LookColour colour;
    MeshId mesh;
  };

  /// Generates and uploads all pieces. Pieces that fail to upload are left out (and logged).
  static HumanoidMeshes Upload(Renderer& renderer);

  /// The skin pieces every avatar has.
  std::span<const PieceMesh> Body() const { return body_; }
  /// The pieces of a variant; the slot's default for "" or an unknown name (the unknown
  /// name is logged once).
  std::span<const PieceMesh> Variant(CosmeticSlot slot, std::string_view name) const;

 private:
  struct Named {
    std::string_view name;
    std::vector<PieceMesh> pieces;
  };
  std::vector<PieceMesh> body_;
  std::array<std::vector<Named>, kCosmeticSlotCount> variants_;
};

/// One piece of an avatar to draw.
struct PartDraw {
  MeshId mesh;
  glm::mat4 model;
  glm::vec4 colour;
};

/// Appends the pieces of one avatar at `root` (its ground point and facing: avatar space is
/// forward +z, up +y) in a pose and a look.
void BuildHumanoid(const HumanoidMeshes& meshes, const glm::mat4& root, const HumanoidPose& pose,
                   const HumanoidLook& look, std::vector<PartDraw>& out);

/// Submits one avatar. `base` gives the shading flags (emissive, shadows); its tint
/// multiplies the look's colours.
void SubmitHumanoid(Renderer& renderer, const HumanoidMeshes& meshes, const glm::mat4& root, const HumanoidPose& pose,
                    const HumanoidLook& look, const Material& base = {});

}  // namespace zf::render
