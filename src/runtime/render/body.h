#pragma once
// The humanoid avatar's parts and cosmetic variants, as names and numbers only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vocabulary/cosmetics.h"

namespace zf::render {

/// The rigid pieces of the humanoid skeleton. "Left" is the avatar's own left, which in
/// avatar space (forward +z, up +y) lies toward +x.
enum class BodyPart : std::uint8_t {
  Pelvis,
  Torso,
  Head,
  UpperArmLeft,
  UpperArmRight,
  LowerArmLeft,
  LowerArmRight,
  HandLeft,
  HandRight,
  UpperLegLeft,
  UpperLegRight,
  LowerLegLeft,
  LowerLegRight,
  FootLeft,
  FootRight,
  Count
};
inline constexpr std::size_t kBodyPartCount = static_cast<std::size_t>(BodyPart::Count);

/// A readable name of a body part ("UpperArmLeft").
std::string_view BodyPartName(BodyPart part);

/// The six cosmetic slots, numbered as the account's equipped items are.
enum class CosmeticSlot : std::uint8_t { Hair = 0, Beard = 1, Shirt = 2, Shorts = 3, Socks = 4, Shoes = 5 };
inline constexpr std::size_t kCosmeticSlotCount = vocab::kCosmeticSlotCount;

/// The slot's item type name: "Hair", "Beard", "Shirt", "Shorts", "Socks" or "Shoes".
std::string_view CosmeticSlotName(CosmeticSlot slot);
/// The slot of an item type name (exact, case-sensitive); nothing for an unknown name.
std::optional<CosmeticSlot> CosmeticSlotFromName(std::string_view name);
/// The variant names of a slot, file-style ("Hair_Short"); the first is the default.
std::span<const std::string_view> CosmeticVariants(CosmeticSlot slot);
/// The variants of a slot given by its type name; empty for an unknown type.
std::span<const std::string_view> CosmeticVariants(std::string_view slotName);
/// The variant used when none or an unknown one is asked for.
std::string_view DefaultCosmetic(CosmeticSlot slot);
/// True when `variant` is one of the slot's variant names.
bool IsCosmeticVariant(CosmeticSlot slot, std::string_view variant);

/// Which colour of an avatar's look a mesh piece is painted with.
enum class LookColour : std::uint8_t { Skin, Hair, Shirt, Shorts, Socks, Shoes };

}  // namespace zf::render
