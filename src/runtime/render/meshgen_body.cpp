// Humanoid body parts and cosmetic variants. Every piece's origin is its part's joint
// (shoulder, elbow, hip, ...) and limbs hang along -y in the rest pose; front is +z.
#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "runtime/render/body_layout.h"
#include "runtime/render/mesh_build.h"
#include "runtime/render/meshgen.h"

namespace zf::render {
namespace {

using namespace detail;

// Builds a humanoid as a list of pieces: a mesh, the body part whose joint it is modelled around,
// and the look colour that tints it. MakeBodyPieces makes the skin, while MakeCosmeticPieces
// settles the variant name and passes it to one builder per slot. The builders shape meshes from
// tubes, boxes and ellipsoids, then label them through Piece or Pair. Apart from the eyes, vertex
// colours are white or grey, because the look's colour multiplies them. Sleeves, shorts and socks
// wrap limbs that are still drawn underneath, so their radii must stay larger than the skin's.
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kShade{0.55f, 0.55f, 0.55f, 1.0f};  // pattern stripes: a darker tone of the same colour
constexpr glm::vec4 kTrim{0.78f, 0.78f, 0.78f, 1.0f};   // collars and cuffs
constexpr glm::vec4 kSole{0.22f, 0.22f, 0.22f, 1.0f};
constexpr int kLimbSegments = 10;

// Scales first and translates second, so `p` is where the origin lands whatever the scale.
glm::mat4 At(const glm::vec3& p, const glm::vec3& scale = glm::vec3(1.0f)) {
  return glm::scale(glm::translate(glm::mat4(1.0f), p), scale);
}

// A tube along -y from y0 down to y1 whose faces alternate between two colours, in
// `bands` rings (hoops) or `stripes` columns (vertical stripes).
MeshData PatternTube(float r0, float r1, float y0, float y1, int bands, int stripes, const glm::vec4& a,
                     const glm::vec4& b, const glm::vec3& scale = glm::vec3(1.0f)) {
  // A positive `stripes` takes precedence: colour then alternates by column and `bands` only
  // subdivides the height. The ends stay open, unlike those of Tube.
  MeshData mesh;
  bands = std::max(bands, 1);
  // Two columns per stripe keep the count even, so the colours still alternate where the last
  // column meets the first: 7 stripes give 14 columns.
  const int columns = stripes > 0 ? stripes * 2 : kLimbSegments;
  for (int band = 0; band < bands; ++band) {
    // The lower edge of one band and the upper edge of the next come from the same fraction, so
    // the rings meet without a crack. With 6 bands, band 0 covers 0 to 1/6 and band 1 starts at
    // 1/6.
    const float ta = static_cast<float>(band) / bands, tb = static_cast<float>(band + 1) / bands;
    const float ya = y0 + (y1 - y0) * ta, yb = y0 + (y1 - y0) * tb;
    const float ra = r0 + (r1 - r0) * ta, rb = r0 + (r1 - r0) * tb;
    for (int c = 0; c < columns; ++c) {
      const bool alt = stripes > 0 ? (c % 2 == 1) : (band % 2 == 1);
      const float a0 = glm::two_pi<float>() * static_cast<float>(c) / columns;
      const float a1 = glm::two_pi<float>() * static_cast<float>(c + 1) / columns;
      // A one-segment open tube slice turned to this column, so each column has its own colour.
      MeshData slice;
      const glm::vec3 p0(std::cos(a0) * ra, ya, std::sin(a0) * ra), p1(std::cos(a1) * ra, ya, std::sin(a1) * ra);
      const glm::vec3 p2(std::cos(a1) * rb, yb, std::sin(a1) * rb), p3(std::cos(a0) * rb, yb, std::sin(a0) * rb);
      const glm::vec3 n0 = glm::normalize(glm::vec3(std::cos(a0), 0.0f, std::sin(a0)));
      const glm::vec3 n1 = glm::normalize(glm::vec3(std::cos(a1), 0.0f, std::sin(a1)));
      // The four vertices of a face all take this one colour and are not shared with its
      // neighbours; shared vertices would blend the two shades across the edge.
      const glm::vec4 colour = alt ? b : a;
      const auto i0 = slice.AddVertex(p0, n0, colour), i1 = slice.AddVertex(p1, n1, colour);
      const auto i2 = slice.AddVertex(p2, n1, colour), i3 = slice.AddVertex(p3, n0, colour);
      // Going down (y0 > y1) with the angle growing, this order faces outward.
      slice.AddTriangle(i0, i1, i2);
      slice.AddTriangle(i0, i2, i3);
      // Scaling here rather than in the positions above lets Append correct the normals for an
      // uneven scale, such as the flattened chest.
      mesh.Append(slice, glm::scale(glm::mat4(1.0f), scale));
    }
  }
  return mesh;
}

MeshData Tube(float r0, float r1, float y0, float y1, const glm::vec4& colour,
              const glm::vec3& scale = glm::vec3(1.0f)) {
  // The ends may come in either order, and r0 belongs to y0. Both ends are capped.
  MeshData mesh;
  // AddCylinder runs upward, so give it the lower end first.
  const float lo = std::min(y0, y1), hi = std::max(y0, y1);
  // The radii swap along with the heights. A sleeve of 0.068 at y 0.03 and 0.062 at y -0.13 goes
  // in as 0.062 at the lower end and 0.068 at the upper.
  const float rlo = y0 < y1 ? r0 : r1, rhi = y0 < y1 ? r1 : r0;
  AddCylinder(mesh, glm::scale(glm::mat4(1.0f), scale), rlo, rhi, lo, hi, kLimbSegments, colour, true);
  return mesh;
}

BodyPiece Piece(BodyPart part, LookColour colour, MeshData mesh) { return BodyPiece{part, colour, std::move(mesh)}; }

// Both sides of a limb share one mesh: the limbs are symmetric about their own axis.
void Pair(std::vector<BodyPiece>& out, BodyPart left, BodyPart right, LookColour colour, const MeshData& mesh) {
  // Piece takes its mesh by value, so the left and right pieces own separate copies and neither is
  // mirrored.
  out.push_back(Piece(left, colour, mesh));
  out.push_back(Piece(right, colour, mesh));
}

/// Where the eyes sit on the head: apart from the middle, above the head's centre, and how
/// far their centres lie under the surface (an eye 0.005 deep shows 1.5 mm of itself, its rim
/// no more than the head curving away under it).
constexpr float kEyeSpacing = 0.042f;
constexpr float kEyeHeight = 0.025f;
constexpr float kEyeInset = 0.0035f;

MeshData Head() {
  MeshData m;
  const glm::vec3 c(0.0f, kHeadCentre, 0.0f);
  // The head is narrower than it is deep. The eyes and ears below repeat these factors, and the
  // hair and beard shapes are sized against them, so they have to change together.
  AddEllipsoid(m, At(c), {kHeadRadius * 0.92f, kHeadRadius * 1.05f, kHeadRadius}, 10, 14, kWhite);
  AddCylinder(m, glm::mat4(1.0f), 0.05f, 0.048f, -0.03f, 0.07f, 8, kWhite, false);
  AddBox(m, At(c + glm::vec3(0.0f, -0.01f, kHeadRadius * 0.98f)), {0.015f, 0.025f, 0.02f}, kWhite);  // nose
  for (float side : {-1.0f, 1.0f}) {
    // Eyes, dark whatever the skin: flat ovals set into the head's surface where they sit, so
    // they no longer stand out past the face as blocks did.
    const glm::vec2 at(side * kEyeSpacing, kEyeHeight);
    const float rx = kHeadRadius * 0.92f, ry = kHeadRadius * 1.05f;
    // Solves the head's ellipsoid equation for z at the eye's x and y, giving the depth of the
    // face there. The clamp keeps the square root from a negative argument if the eye lies outside
    // the head's outline.
    const float surface =
        kHeadRadius * std::sqrt(std::max(0.0f, 1.0f - (at.x * at.x) / (rx * rx) - (at.y * at.y) / (ry * ry)));
    AddEllipsoid(m, At(c + glm::vec3(at.x, at.y, surface - kEyeInset)), {0.013f, 0.011f, 0.005f}, 4, 8,
                 {0.08f, 0.08f, 0.1f, 1.0f});
    // Ears, centred right on the side of the head, so the inner half is buried and about 0.02
    // stands out.
    AddEllipsoid(m, At(c + glm::vec3(side * kHeadRadius * 0.92f, 0.0f, 0.0f)), {0.02f, 0.035f, 0.025f}, 4, 6, kWhite);
  }
  return m;
}

// The tube narrows from the shoulders to a waist of radius 0.16, and `stripes` of zero means a
// plain shirt. With a half width of 0.22 the top is 0.209 to each side but only about 0.13 front
// and back, through `flat`.
MeshData Torso(float shoulderHalfWidth, const glm::vec4& bodyColour, int stripes) {
  MeshData m;
  const glm::vec3 flat(1.0f, 1.0f, 0.62f);  // the chest is deeper than wide would be for a round tube
  const float top = kShoulderOffset.y + 0.02f;
  if (stripes > 0) {
    m.Append(PatternTube(shoulderHalfWidth * 0.95f, 0.16f, top, -0.04f, 1, stripes, bodyColour, kShade, flat));
  } else {
    m.Append(Tube(shoulderHalfWidth * 0.95f, 0.16f, top, -0.04f, bodyColour, flat));
  }
  // The upper half of an ellipsoid closes the shoulders. Its radii in x and z equal those of the
  // tube's top ring, so the two meet without a step.
  AddEllipsoid(m, At({0.0f, top, 0.0f}), {shoulderHalfWidth * 0.95f, 0.07f, shoulderHalfWidth * 0.95f * flat.z}, 4, 12,
               bodyColour, 0.0f, 0.5f);
  AddCylinder(m, glm::mat4(1.0f), 0.062f, 0.058f, top + 0.02f, top + 0.06f, 10, kTrim, false);  // collar
  return m;
}

std::vector<BodyPiece> ShirtPieces(std::string_view v) {
  std::vector<BodyPiece> out;
  const float sleeveR0 = 0.068f, sleeveR1 = 0.062f;
  // Only the torso piece is made, narrower than the other shirts, which leaves the skin arms from
  // MakeBodyPieces showing.
  if (v == "Shirt_Sleeveless") {
    out.push_back(Piece(BodyPart::Torso, LookColour::Shirt, Torso(0.19f, kWhite, 0)));
    return out;
  }
  const bool striped = v == "Shirt_Striped";
  out.push_back(Piece(BodyPart::Torso, LookColour::Shirt, Torso(0.22f, kWhite, striped ? 7 : 0)));
  if (v == "Shirt_LongSleeve") {
    // Long sleeves need two meshes, since the upper and lower arm are separate body parts. This
    // one runs 0.01 past the elbow and the lower one starts 0.01 above it, so they overlap at the
    // joint.
    MeshData upper = Tube(sleeveR0, 0.055f, 0.03f, -kUpperArmLength - 0.01f, kWhite);
    AddEllipsoid(upper, glm::mat4(1.0f), glm::vec3(sleeveR0), 5, 10, kWhite, 0.0f, 0.5f);
    Pair(out, BodyPart::UpperArmLeft, BodyPart::UpperArmRight, LookColour::Shirt, upper);
    // The sleeve stops 0.04 short of the wrist; the cuff carries on from there to 0.015 short of
    // it.
    MeshData lower = Tube(0.052f, 0.043f, 0.01f, -kLowerArmLength + 0.04f, kWhite);
    lower.Append(Tube(0.046f, 0.045f, -kLowerArmLength + 0.04f, -kLowerArmLength + 0.015f, kTrim));  // cuff
    Pair(out, BodyPart::LowerArmLeft, BodyPart::LowerArmRight, LookColour::Shirt, lower);
    return out;
  }
  MeshData sleeve = Tube(sleeveR0, sleeveR1, 0.03f, -0.13f, kWhite);
  // The trim must be wider than the sleeve to show. At y -0.11 the sleeve has tapered to about
  // 0.0628 and at its end to 0.062, both inside the trim's 0.064.
  sleeve.Append(Tube(sleeveR1 + 0.002f, sleeveR1 + 0.002f, -0.11f, -0.135f, kTrim));
  AddEllipsoid(sleeve, glm::mat4(1.0f), glm::vec3(sleeveR0), 5, 10, kWhite, 0.0f, 0.5f);
  Pair(out, BodyPart::UpperArmLeft, BodyPart::UpperArmRight, LookColour::Shirt, sleeve);
  return out;
}

std::vector<BodyPiece> ShortsPieces(std::string_view v) {
  std::vector<BodyPiece> out;
  MeshData pelvis = Tube(0.165f, 0.175f, 0.06f, -0.13f, kWhite, {1.0f, 1.0f, 0.68f});
  // Has to share the pelvis's flattening of 0.68, or the band would sink into the cloth or stand
  // away from it at front and back.
  pelvis.Append(Tube(0.168f, 0.168f, 0.07f, 0.03f, kTrim, {1.0f, 1.0f, 0.68f}));  // waistband
  out.push_back(Piece(BodyPart::Pelvis, LookColour::Shorts, std::move(pelvis)));
  // Measured down from the hip. Striped shorts take the shorter length as well.
  const float length = v == "Shorts_Long" ? 0.27f : 0.17f;
  MeshData leg = v == "Shorts_Striped" ? PatternTube(0.097f, 0.088f, 0.04f, -length, 1, 5, kWhite, kShade)
                                       : Tube(0.097f, 0.088f, 0.04f, -length, kWhite);
  Pair(out, BodyPart::UpperLegLeft, BodyPart::UpperLegRight, LookColour::Shorts, leg);
  return out;
}

std::vector<BodyPiece> SocksPieces(std::string_view v) {
  std::vector<BodyPiece> out;
  // Heights run down from the knee, so the low sock starts at the more negative value.
  const float top = v == "Socks_Low" ? -0.30f : -0.06f;
  // Six bands alternate from white at the top, giving three darker hoops. A stripe count of 0 is
  // what makes PatternTube colour by band.
  MeshData sock = v == "Socks_Hooped" ? PatternTube(0.066f, 0.047f, top, -kShinLength - 0.01f, 6, 0, kWhite, kShade)
                                      : Tube(0.066f, 0.047f, top, -kShinLength - 0.01f, kWhite);
  sock.Append(Tube(0.067f, 0.066f, top + 0.005f, top - 0.03f, kTrim));  // turned-down top
  Pair(out, BodyPart::LowerLegLeft, BodyPart::LowerLegRight, LookColour::Socks, sock);
  return out;
}

std::vector<BodyPiece> ShoesPieces(std::string_view v) {
  std::vector<BodyPiece> out;
  MeshData shoe;
  const float ground = -0.08f;  // the ankle is 8 cm above the ground
  AddBox(shoe, At({0.0f, ground + 0.04f, 0.04f}), {0.05f, 0.035f, 0.10f}, kWhite);
  // Rounds the toe: its centre at z 0.14 is the front face of the box above, which spans 0.04 plus
  // 0.10.
  AddEllipsoid(shoe, At({0.0f, ground + 0.035f, 0.14f}), {0.05f, 0.035f, 0.05f}, 5, 10, kWhite);
  // The centre is one half-height above `ground`, so the sole's underside lies exactly on it. It
  // is also slightly wider than the upper, leaving a visible rim.
  AddBox(shoe, At({0.0f, ground + 0.006f, 0.055f}), {0.053f, 0.006f, 0.13f}, kSole);
  if (v == "Shoes_HighTop") {
    AddCylinder(shoe, glm::mat4(1.0f), 0.055f, 0.052f, ground + 0.05f, 0.05f, 10, kWhite, true);
  } else if (v == "Shoes_Striped") {
    for (int i = 0; i < 3; ++i) {
      const float z = 0.0f + 0.035f * static_cast<float>(i);
      // Half a width of 0.052 against the shoe's 0.05 lets each stripe stand 0.002 proud of the
      // sides.
      AddBox(shoe, At({0.0f, ground + 0.045f, z}), {0.052f, 0.03f, 0.008f}, kShade);
    }
  }
  Pair(out, BodyPart::FootLeft, BodyPart::FootRight, LookColour::Shoes, shoe);
  return out;
}

std::vector<BodyPiece> HairPieces(std::string_view v) {
  std::vector<BodyPiece> out;
  if (v == "Hair_Bald") return out;
  MeshData hair;
  const glm::vec3 c(0.0f, kHeadCentre, 0.0f);
  // Every factor exceeds the matching one in Head (0.92, 1.05 and 1), which keeps the hair outside
  // the scalp.
  const glm::vec3 cap(kHeadRadius * 0.98f, kHeadRadius * 1.1f, kHeadRadius * 1.06f);
  if (v == "Hair_Mohawk") {
    // The scalp takes the darker shade, so the white crest stands out although both are tinted by
    // the same hair colour.
    AddEllipsoid(hair, At(c + glm::vec3(0.0f, 0.005f, -0.005f)), cap * 0.985f, 4, 12, kShade, 0.0f, 0.35f);
    for (int i = 0; i < 5; ++i) {
      // Angles from the crown, in steps of 30 degrees: -60 is at the back of the head, 0 on top
      // and 60 toward the forehead.
      const float a = glm::radians(-60.0f + 30.0f * static_cast<float>(i));
      const glm::vec3 p = c + glm::vec3(0.0f, std::cos(a) * kHeadRadius * 1.08f, std::sin(a) * kHeadRadius * 1.05f);
      glm::mat4 m = glm::rotate(At(p), -a, glm::vec3(1, 0, 0));
      AddBox(hair, m, {0.018f, 0.05f, 0.028f}, kWhite);
    }
  } else if (v == "Hair_Long") {
    AddEllipsoid(hair, At(c + glm::vec3(0.0f, 0.005f, -0.005f)), cap, 6, 14, kWhite, 0.0f, 0.5f);
    // The hair down the back, from 0.03 above the head's centre to 0.23 below it. It belongs to
    // the head piece, so it turns rigidly with the head.
    AddBox(hair, At(c + glm::vec3(0.0f, -0.1f, -0.085f)), {0.105f, 0.13f, 0.04f}, kWhite);
  } else if (v == "Hair_Afro") {
    // Reaching latitude 0.62 takes the hair past the widest point, so it curves back in below.
    AddEllipsoid(hair, At(c + glm::vec3(0.0f, 0.04f, -0.02f)), {0.17f, 0.155f, 0.165f}, 7, 14, kWhite, 0.0f, 0.62f);
  } else {  // Hair_Short
    AddEllipsoid(hair, At(c + glm::vec3(0.0f, 0.005f, -0.008f)), cap, 6, 14, kWhite, 0.0f, 0.46f);
  }
  out.push_back(Piece(BodyPart::Head, LookColour::Hair, std::move(hair)));
  return out;
}

std::vector<BodyPiece> BeardPieces(std::string_view v) {
  std::vector<BodyPiece> out;
  if (v == "Beard_None") return out;
  MeshData beard;
  const glm::vec3 c(0.0f, kHeadCentre, 0.0f);
  if (v == "Beard_Full") {
    // Keeps only a band of latitudes from just under the middle to short of the bottom pole, on a
    // shape larger than the head and moved forward.
    AddEllipsoid(beard, At(c + glm::vec3(0.0f, -0.005f, 0.012f)),
                 {kHeadRadius * 0.96f, kHeadRadius * 1.1f, kHeadRadius * 1.02f}, 5, 14, kWhite, 0.56f, 0.9f);
  } else if (v == "Beard_Goatee") {
    AddBox(beard, At(c + glm::vec3(0.0f, -0.105f, 0.095f)), {0.03f, 0.03f, 0.02f}, kWhite);
  } else {  // Beard_Moustache
    AddBox(beard, At(c + glm::vec3(0.0f, -0.045f, kHeadRadius * 0.97f)), {0.035f, 0.008f, 0.012f}, kWhite);
  }
  // Beards use the hair colour, so there is no separate tint for them.
  out.push_back(Piece(BodyPart::Head, LookColour::Hair, std::move(beard)));
  return out;
}

}  // namespace

std::vector<BodyPiece> MakeBodyPieces() {
  std::vector<BodyPiece> out;
  out.push_back(Piece(BodyPart::Head, LookColour::Skin, Head()));
  MeshData upperArm = Tube(0.052f, 0.043f, 0.0f, -kUpperArmLength, kWhite);
  // Rounds off the shoulder. Its radius of 0.056 must stay below the sleeves' 0.068, or skin would
  // show through the shirt.
  AddEllipsoid(upperArm, glm::mat4(1.0f), glm::vec3(0.056f), 5, 10, kWhite);
  Pair(out, BodyPart::UpperArmLeft, BodyPart::UpperArmRight, LookColour::Skin, upperArm);
  MeshData lowerArm = Tube(0.044f, 0.034f, 0.01f, -kLowerArmLength, kWhite);
  Pair(out, BodyPart::LowerArmLeft, BodyPart::LowerArmRight, LookColour::Skin, lowerArm);
  MeshData hand;
  AddEllipsoid(hand, At({0.0f, -0.05f, 0.005f}), {0.028f, 0.055f, 0.042f}, 5, 8, kWhite);
  Pair(out, BodyPart::HandLeft, BodyPart::HandRight, LookColour::Skin, hand);
  MeshData thigh = Tube(0.085f, 0.062f, 0.03f, -kThighLength, kWhite);
  Pair(out, BodyPart::UpperLegLeft, BodyPart::UpperLegRight, LookColour::Skin, thigh);
  MeshData shin = Tube(0.06f, 0.042f, 0.02f, -kShinLength, kWhite);
  // A ball centred on the joint looks the same however far the shin turns, so the bend stays
  // filled.
  AddEllipsoid(shin, glm::mat4(1.0f), glm::vec3(0.06f), 4, 8, kWhite);  // knee
  Pair(out, BodyPart::LowerLegLeft, BodyPart::LowerLegRight, LookColour::Skin, shin);
  return out;
}

std::vector<BodyPiece> MakeCosmeticPieces(CosmeticSlot slot, std::string_view variant) {
  // Must come before the switch: the builders treat a name they don't recognise as their last or
  // plain variant, which need not be the slot's default.
  if (!IsCosmeticVariant(slot, variant)) variant = DefaultCosmetic(slot);
  switch (slot) {
    case CosmeticSlot::Hair:
      return HairPieces(variant);
    case CosmeticSlot::Beard:
      return BeardPieces(variant);
    case CosmeticSlot::Shirt:
      return ShirtPieces(variant);
    case CosmeticSlot::Shorts:
      return ShortsPieces(variant);
    case CosmeticSlot::Socks:
      return SocksPieces(variant);
    case CosmeticSlot::Shoes:
      return ShoesPieces(variant);
  }
  // Reached only for a slot value outside the cases above; the result is then an empty list.
  return {};
}

}  // namespace zf::render
