/*
 * Converts body parts and cosmetic slots between enum values and names, and looks up the variants
 * of a slot. Enum values index the tables directly, so a table and its enum must keep the same
 * order. Lookups by slot name go through CosmeticSlotFromName first, and the default and
 * membership checks read the span from CosmeticVariants, so they share its range check.
 */
#include "runtime/render/body.h"

#include <algorithm>

namespace zf::render {
namespace {

// Indexed by BodyPart. The array size rejects extra names but not a missing or swapped one, so a
// change to the enum must be repeated here at the same position.
constexpr std::string_view kPartNames[kBodyPartCount] = {
    "Pelvis",        "Torso",         "Head",          "UpperArmLeft", "UpperArmRight",
    "LowerArmLeft",  "LowerArmRight", "HandLeft",      "HandRight",    "UpperLegLeft",
    "UpperLegRight", "LowerLegLeft",  "LowerLegRight", "FootLeft",     "FootRight"};

// The enum numbers the shared vocabulary's slots in its order.
static_assert(vocab::kCosmeticSlotNames[static_cast<std::size_t>(CosmeticSlot::Hair)] == "Hair");
static_assert(vocab::kCosmeticSlotNames[static_cast<std::size_t>(CosmeticSlot::Beard)] == "Beard");
static_assert(vocab::kCosmeticSlotNames[static_cast<std::size_t>(CosmeticSlot::Shirt)] == "Shirt");
static_assert(vocab::kCosmeticSlotNames[static_cast<std::size_t>(CosmeticSlot::Shorts)] == "Shorts");
static_assert(vocab::kCosmeticSlotNames[static_cast<std::size_t>(CosmeticSlot::Socks)] == "Socks");
static_assert(vocab::kCosmeticSlotNames[static_cast<std::size_t>(CosmeticSlot::Shoes)] == "Shoes");

}  // namespace

std::string_view BodyPartName(BodyPart part) {
  const auto i = static_cast<std::size_t>(part);
  return i < kBodyPartCount ? kPartNames[i] : std::string_view("Unknown");
}

std::string_view CosmeticSlotName(CosmeticSlot slot) {
  const auto i = static_cast<std::size_t>(slot);
  return i < kCosmeticSlotCount ? vocab::kCosmeticSlotNames[i] : std::string_view("Unknown");
}

std::optional<CosmeticSlot> CosmeticSlotFromName(std::string_view name) {
  // An index at or past the slot count stands for an unknown name.
  const std::size_t i = vocab::CosmeticSlotIndex(name);
  if (i < kCosmeticSlotCount) return static_cast<CosmeticSlot>(i);
  return std::nullopt;
}

std::span<const std::string_view> CosmeticVariants(CosmeticSlot slot) {
  const auto i = static_cast<std::size_t>(slot);
  return i < kCosmeticSlotCount ? vocab::kCosmeticSlots[i].variants : std::span<const std::string_view>();
}

std::span<const std::string_view> CosmeticVariants(std::string_view slotName) {
  const auto slot = CosmeticSlotFromName(slotName);
  return slot ? CosmeticVariants(*slot) : std::span<const std::string_view>();
}

std::string_view DefaultCosmetic(CosmeticSlot slot) {
  const auto variants = CosmeticVariants(slot);
  // front() on an empty span is undefined, so a slot without variants gives an empty name.
  return variants.empty() ? std::string_view() : variants.front();
}

bool IsCosmeticVariant(CosmeticSlot slot, std::string_view variant) {
  const auto variants = CosmeticVariants(slot);
  return std::find(variants.begin(), variants.end(), variant) != variants.end();
}

}  // namespace zf::render
