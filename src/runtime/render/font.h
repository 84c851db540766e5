#pragma once
// Text with a real TrueType font: glyphs baked once into a signed-distance atlas, so one
// atlas draws sharp text at any pixel size. CPU only; the renderer uploads the atlas.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace zf::render {

enum class FontWeight : std::uint8_t { Regular, Bold };
/// Horizontal placement of text relative to its anchor point.
enum class TextAlign : std::uint8_t { Left, Center, Right };

/// The size of a text in pixels. Its box runs from `descent` below the first baseline to
/// `ascent` above it (y up), and `width` to the right of a left-aligned anchor.
struct TextMetrics {
  float width = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;  ///< positive; includes the extra lines of a text with line breaks
  float lineHeight = 0.0f;
  int lines = 0;
  /// ascent + descent.
  float Height() const { return ascent + descent; }
};

/// One glyph to draw: a rectangle in pixels (y up) and its place in the atlas (u right,
/// v down from the atlas's top row).
struct GlyphQuad {
  glm::vec2 min, max;
  glm::vec2 uvMin, uvMax;
};

/// When the glyphs' distance fields are drawn: all at the load, or the ASCII ones at the load
/// and the others later, a few at a time (BakeMore), in the places they were laid out at.
enum class GlyphBaking : std::uint8_t { All, AsciiFirst };

/// The regular and bold faces of a font baked into one atlas.
class FontAtlas {
 public:
  /// Bakes the two faces. Logs and returns null when a file is missing or not a font.
  static std::unique_ptr<FontAtlas> Load(const std::string& regularPath, const std::string& boldPath,
                                         GlyphBaking baking = GlyphBaking::All);
  /// Bakes DejaVu Sans and DejaVu Sans Bold found on the system (FindSystemFont).
  static std::unique_ptr<FontAtlas> LoadSystemFonts(GlyphBaking baking = GlyphBaking::All);
  /// Draws up to `glyphs` of the glyphs left by GlyphBaking::AsciiFirst; returns how many (0
  /// once all are there). A glyph not drawn yet draws as nothing.
  int BakeMore(int glyphs);
  /// Every glyph's distance field is drawn.
  bool Complete() const;
  /// The path of a font file looked up in the usual font folders (and $ZF_FONT_DIR first),
  /// or "" when it is nowhere.
  static std::string FindSystemFont(std::string_view fileName);

  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  /// Measures UTF-8 text at a pixel size (the font's em height); "\n" starts a new line.
  TextMetrics Measure(std::string_view utf8, float pixelSize, FontWeight weight = FontWeight::Regular) const;
  /// Appends the glyph quads of a text whose first baseline passes through `anchor`; the
  /// anchor is its left end, centre or right end by `align` (each line aligned on its own).
  /// Characters the font lacks are drawn as "?".
  void Layout(std::string_view utf8, glm::vec2 anchor, float pixelSize, FontWeight weight, TextAlign align,
              std::vector<GlyphQuad>& out) const;

  /// The atlas: one byte per texel, the distance to the glyph edge (128 on the edge, more inside).
  const std::vector<std::uint8_t>& AtlasPixels() const;
  int AtlasWidth() const;
  int AtlasHeight() const;

 private:
  struct Impl;
  explicit FontAtlas(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zf::render
