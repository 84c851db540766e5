/*
 * Turns two TrueType files into one signed-distance atlas and lays out UTF-8 text as quads that
 * point into it. Load parses both faces, measures the glyphs, packs their boxes, sizes the pixel
 * buffer and only then draws, because places and atlas height must be settled before pixels are
 * written. Glyphs put off at the load wait in a queue that BakeMore empties. Measure and Layout
 * read the same glyph tables in baked pixels and scale by pixelSize / kBakeSize, so both work
 * before the queue is empty.
 */
#include "runtime/render/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "runtime/render/render_log.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace zf::render {
namespace {

constexpr float kBakeSize = 32.0f;  // em height in pixels of the baked glyphs
// Used both for the boxes measured in Load and for the fields drawn in Bake; the two must agree or
// Bake refuses the bitmap.
constexpr int kPadding = 4;         // distance range around each glyph, in baked pixels
constexpr int kAtlasWidth = 1024;
constexpr char32_t kFallback = U'?';

// The characters baked: ASCII, Latin-1, Latin Extended-A (most European names) and the
// symbols the HUD and menus use (dashes, quotes, bullets, arrows for keys, rank triangles).
std::vector<char32_t> BakedCharacters() {
  std::vector<char32_t> cs;
  for (char32_t c = 32; c < 127; ++c) cs.push_back(c);
  for (char32_t c = 160; c < 384; ++c) cs.push_back(c);
  for (char32_t c :
       {U'\u2013', U'\u2014', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2026', U'\u20AC', U'\u2122',
        U'\u2190', U'\u2191', U'\u2192', U'\u2193', U'\u25B2', U'\u25BC', U'\u2605', U'\u2713', U'\u00D7'}) {
    cs.push_back(c);
  }
  return cs;
}

// Decodes one UTF-8 character at `i`, moving past it; a malformed byte gives U+FFFD.
char32_t NextCodepoint(std::string_view s, std::size_t& i) {
  // The caller guarantees i < s.size(). At least one byte is consumed on every path, so loops over
  // a text end even on malformed input. Example: bytes C3 A9 give cp = 3, then (3 << 6) | 0x29 =
  // 0xE9.
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so the next call reads it as the start of a character.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

// A width of 0 marks a glyph without ink, such as the space: it gets no atlas place and no quad,
// but its advance still moves the pen.
struct Glyph {
  float advance = 0;     // baked pixels
  float x0 = 0, y0 = 0;  // offset of the bitmap's top-left from the pen, baked pixels, y down
  int w = 0, h = 0;
  int ax = 0, ay = 0;  // place in the atlas
  int glyphIndex = 0;
};

struct Face {
  std::vector<unsigned char> file;
  // Points into the bytes of `file`, which must stay alive and unchanged as long as the face is
  // used.
  stbtt_fontinfo info{};
  float scale = 1.0f;                          // font units to baked pixels
  float ascent = 0, descent = 0, lineGap = 0;  // baked pixels, descent positive
  std::unordered_map<char32_t, Glyph> glyphs;
};

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out.empty();
}

}  // namespace

struct FontAtlas::Impl {
  // Index 0 is the regular face, 1 the bold one; Load fills them in that order.
  Face faces[2];
  std::vector<std::uint8_t> pixels;
  int width = kAtlasWidth;
  int height = 0;
  /// A glyph laid out in the atlas: its face and character.
  struct Pending {
    int face;
    char32_t c;
  };
  /// Glyphs whose distance fields are still to be drawn, in order; `next` is the first.
  std::vector<Pending> pending;
  std::size_t next = 0;

  /// Draws a laid-out glyph's distance field into its place in the atlas.
  void Bake(const Pending& p) {
    // 128 / 4 = 32 levels per baked pixel: the value is 128 on the edge and falls to 0 at 4 pixels
    // outside, just where the padding ends.
    constexpr float kDistanceScale = 128.0f / kPadding;
    Face& f = faces[p.face];
    const Glyph& g = f.glyphs[p.c];
    int w = 0, h = 0, xoff = 0, yoff = 0;
    unsigned char* bmp =
        stbtt_GetGlyphSDF(&f.info, f.scale, g.glyphIndex, kPadding, 128, kDistanceScale, &w, &h, &xoff, &yoff);
    // The place in the atlas was reserved from the measured size, so a bitmap of another size
    // would spill into its neighbours or past the buffer.
    if (bmp != nullptr && w == g.w && h == g.h) {
      // The bitmap's rows are w bytes apart and the atlas's are `width` apart, hence a copy per
      // row.
      for (int row = 0; row < h; ++row)
        std::copy_n(bmp + static_cast<std::size_t>(row) * w, w,
                    pixels.begin() + static_cast<std::ptrdiff_t>((g.ay + row) * width + g.ax));
    } else {
      detail::LogError("glyph U+" + std::to_string(static_cast<unsigned>(p.c)) + " is not the size it was laid out at");
    }
    if (bmp != nullptr) stbtt_FreeSDF(bmp, nullptr);
  }

  const Face& FaceOf(FontWeight w) const { return faces[w == FontWeight::Bold ? 1 : 0]; }
  // Null only when the face lacks both the character and the fallback; callers then skip the
  // character.
  static const Glyph* Find(const Face& f, char32_t c) {
    auto it = f.glyphs.find(c);
    if (it == f.glyphs.end()) it = f.glyphs.find(kFallback);
    return it == f.glyphs.end() ? nullptr : &it->second;
  }
  float Kern(const Face& f, const Glyph* a, const Glyph* b) const {
    // There is no previous glyph at the start of a line, so nothing is kerned there.
    if (a == nullptr || b == nullptr) return 0.0f;
    return static_cast<float>(stbtt_GetGlyphKernAdvance(&f.info, a->glyphIndex, b->glyphIndex)) * f.scale;
  }
  // Width in baked pixels of each line of a text.
  std::vector<float> LineWidths(const Face& f, std::string_view s) const {
    // Starts with one line, so an empty text still has one line of width 0 and the result is never
    // empty; Measure and Layout rely on that.
    std::vector<float> widths(1, 0.0f);
    const Glyph* prev = nullptr;
    for (std::size_t i = 0; i < s.size();) {
      const char32_t c = NextCodepoint(s, i);
      if (c == U'\n') {
        widths.push_back(0.0f);
        prev = nullptr;
        continue;
      }
      const Glyph* g = Find(f, c);
      if (g == nullptr) continue;
      widths.back() += g->advance + Kern(f, prev, g);
      prev = g;
    }
    return widths;
  }
};

FontAtlas::FontAtlas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
FontAtlas::~FontAtlas() = default;

std::string FontAtlas::FindSystemFont(std::string_view fileName) {
  std::vector<std::filesystem::path> dirs;
  if (const char* env = std::getenv("ZF_FONT_DIR"); env != nullptr && *env != '\0') dirs.emplace_back(env);
  for (const char* d : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu", "/usr/share/fonts/TTF",
                        "/usr/share/fonts/truetype", "/usr/local/share/fonts", "/usr/share/fonts"}) {
    dirs.emplace_back(d);
  }
  std::error_code ec;
  for (const auto& dir : dirs) {
    const auto p = dir / std::string(fileName);
    // The error_code overload returns false for a folder that is missing or cannot be read, where
    // the other would throw. Subfolders are not searched.
    if (std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  return "";
}

std::unique_ptr<FontAtlas> FontAtlas::LoadSystemFonts(GlyphBaking baking) {
  const std::string regular = FindSystemFont("DejaVuSans.ttf");
  const std::string bold = FindSystemFont("DejaVuSans-Bold.ttf");
  if (regular.empty() || bold.empty()) {
    detail::LogError(
        "font DejaVuSans.ttf / DejaVuSans-Bold.ttf not found (install fonts-dejavu-core or set "
        "ZF_FONT_DIR); text will not be drawn");
    return nullptr;
  }
  return Load(regular, bold, baking);
}

int FontAtlas::BakeMore(int glyphs) {
  int baked = 0;
  while (baked < glyphs && impl_->next < impl_->pending.size()) {
    // Moving a cursor avoids erasing from the front of the vector. With 300 glyphs waiting,
    // BakeMore(200) returns 200, and a second such call returns 100 and clears the queue.
    impl_->Bake(impl_->pending[impl_->next++]);
    ++baked;
  }
  // Complete tests only whether the queue is empty, so it must be cleared once the last glyph is
  // drawn.
  if (impl_->next == impl_->pending.size()) {
    impl_->pending.clear();
    impl_->next = 0;
  }
  return baked;
}

bool FontAtlas::Complete() const { return impl_->pending.empty(); }

std::unique_ptr<FontAtlas> FontAtlas::Load(const std::string& regularPath, const std::string& boldPath,
                                           GlyphBaking baking) {
  auto impl = std::make_unique<Impl>();
  const std::string paths[2] = {regularPath, boldPath};
  for (int i = 0; i < 2; ++i) {
    Face& f = impl->faces[i];
    if (!ReadFile(paths[i], f.file)) {
      detail::LogError("font file missing or unreadable: " + paths[i] + "; text will not be drawn");
      return nullptr;
    }
    const int offset = stbtt_GetFontOffsetForIndex(f.file.data(), 0);
    if (offset < 0 || stbtt_InitFont(&f.info, f.file.data(), offset) == 0) {
      detail::LogError("not a TrueType font: " + paths[i] + "; text will not be drawn");
      return nullptr;
    }
    f.scale = stbtt_ScaleForMappingEmToPixels(&f.info, kBakeSize);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&f.info, &asc, &desc, &gap);
    f.ascent = static_cast<float>(asc) * f.scale;
    // stb_truetype gives the descent as a negative number below the baseline; the sign is turned
    // so that line heights are plain sums.
    f.descent = static_cast<float>(-desc) * f.scale;
    f.lineGap = static_cast<float>(gap) * f.scale;
  }

  // Every glyph's box (as the distance field will have it) packed on shelves, then the
  // distance fields drawn into their places: all now, or the ASCII ones now and the rest later.
  const auto chars = BakedCharacters();
  // Keeps the order of the characters, which the unordered map does not, so packing and later
  // baking follow a fixed order.
  std::vector<Impl::Pending> laidOut;
  for (int fi = 0; fi < 2; ++fi) {
    Face& f = impl->faces[fi];
    for (char32_t c : chars) {
      const int index = stbtt_FindGlyphIndex(&f.info, static_cast<int>(c));
      if (index == 0 && c != U' ') continue;  // the font lacks it: the fallback is drawn instead
      Glyph g;
      g.glyphIndex = index;
      int adv = 0, lsb = 0;
      stbtt_GetGlyphHMetrics(&f.info, index, &adv, &lsb);
      g.advance = static_cast<float>(adv) * f.scale;
      // The box stbtt_GetGlyphSDF gives: the glyph's bitmap box and the padding around it.
      int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
      stbtt_GetGlyphBitmapBoxSubpixel(&f.info, index, f.scale, f.scale, 0.0f, 0.0f, &ix0, &iy0, &ix1, &iy1);
      if (ix0 != ix1 && iy0 != iy1) {
        // A glyph box of 16 by 20 pixels becomes 24 by 28 with the padding on both sides.
        g.w = ix1 - ix0 + 2 * kPadding;
        g.h = iy1 - iy0 + 2 * kPadding;
        g.x0 = static_cast<float>(ix0 - kPadding);
        g.y0 = static_cast<float>(iy0 - kPadding);
      }
      f.glyphs[c] = g;
      laidOut.push_back({fi, c});
    }
  }
  // Shelf packing with a free texel around the boxes, so filtered sampling at a glyph's border
  // does not pick up its neighbour. A box 24 wide still fits at x = 999 (999 + 24 + 1 = 1024); at
  // x = 1000 it starts a new shelf, below the tallest box of the last one.
  int x = 1, y = 1, shelf = 0;
  for (const Impl::Pending& p : laidOut) {
    Glyph& g = impl->faces[p.face].glyphs[p.c];
    if (g.w == 0) continue;
    if (x + g.w + 1 > kAtlasWidth) {
      x = 1;
      y += shelf + 1;
      shelf = 0;
    }
    g.ax = x;
    g.ay = y;
    x += g.w + 1;
    shelf = std::max(shelf, g.h);
  }
  // The height is the next power of two: y = 300 with a shelf of 40 needs 341 rows and gets 512.
  int height = 1;
  while (height < y + shelf + 1) height *= 2;
  impl->height = height;
  // Zero means far outside a glyph, which is why one that is not drawn yet shows as nothing.
  impl->pixels.assign(static_cast<std::size_t>(kAtlasWidth) * height, 0);
  for (const Impl::Pending& p : laidOut) {
    if (impl->faces[p.face].glyphs[p.c].w == 0) continue;
    // Covers the ASCII glyphs of both faces, the fallback among them.
    if (baking == GlyphBaking::All || p.c < 127)
      impl->Bake(p);
    else
      impl->pending.push_back(p);
  }
  return std::unique_ptr<FontAtlas>(new FontAtlas(std::move(impl)));
}

TextMetrics FontAtlas::Measure(std::string_view utf8, float pixelSize, FontWeight weight) const {
  TextMetrics m;
  // Written as a negation so that NaN is turned away too; the result then has 0 lines.
  if (!(pixelSize > 0.0f)) return m;
  const Face& f = impl_->FaceOf(weight);
  const float k = pixelSize / kBakeSize;
  const auto widths = impl_->LineWidths(f, utf8);
  m.lines = static_cast<int>(widths.size());
  m.width = *std::max_element(widths.begin(), widths.end()) * k;
  m.lineHeight = (f.ascent + f.descent + f.lineGap) * k;
  m.ascent = f.ascent * k;
  // The box grows downward from the first baseline: a descent of 8 with 3 lines of height 40 gives
  // 8 + 2 * 40 = 88.
  m.descent = f.descent * k + static_cast<float>(m.lines - 1) * m.lineHeight;
  return m;
}

void FontAtlas::Layout(std::string_view utf8, glm::vec2 anchor, float pixelSize, FontWeight weight, TextAlign align,
                       std::vector<GlyphQuad>& out) const {
  if (!(pixelSize > 0.0f)) return;
  const Face& f = impl_->FaceOf(weight);
  const float k = pixelSize / kBakeSize;
  // Centred and right-aligned lines need their full width before their first glyph can be placed.
  const auto widths = impl_->LineWidths(f, utf8);
  const float lineHeight = (f.ascent + f.descent + f.lineGap) * k;
  const float invW = 1.0f / static_cast<float>(impl_->width);
  const float invH = 1.0f / static_cast<float>(impl_->height);
  std::size_t line = 0;
  const auto lineStart = [&](std::size_t l) {
    const float w = widths[l] * k;
    return anchor.x - (align == TextAlign::Center ? w * 0.5f : align == TextAlign::Right ? w : 0.0f);
  };
  float penX = lineStart(0);
  float baseline = anchor.y;
  const Glyph* prev = nullptr;
  // This walk must split lines, skip characters and kern exactly as LineWidths does; otherwise
  // alignment drifts, or `line` runs past `widths`.
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = NextCodepoint(utf8, i);
    if (c == U'\n') {
      ++line;
      penX = lineStart(line);
      baseline -= lineHeight;
      prev = nullptr;
      continue;
    }
    const Glyph* g = Impl::Find(f, c);
    if (g == nullptr) continue;
    penX += impl_->Kern(f, prev, g) * k;
    if (g->w > 0) {
      GlyphQuad q;
      // Glyph offsets run y down and quads y up, so the sign flips. With k = 1, baseline 100, y0 =
      // -24 and h = 28, the quad spans y from 96 to 124.
      q.min = {penX + g->x0 * k, baseline - (g->y0 + static_cast<float>(g->h)) * k};
      q.max = {penX + (g->x0 + static_cast<float>(g->w)) * k, baseline - g->y0 * k};
      // v is not flipped: uvMin.y is the glyph's top row and belongs to q.max.y, so whoever draws
      // the quad must pair them that way.
      q.uvMin = {static_cast<float>(g->ax) * invW, static_cast<float>(g->ay) * invH};
      q.uvMax = {static_cast<float>(g->ax + g->w) * invW, static_cast<float>(g->ay + g->h) * invH};
      out.push_back(q);
    }
    penX += g->advance * k;
    prev = g;
  }
}

// BakeMore writes into this same buffer without resizing it, so a copy taken earlier lacks the
// glyphs drawn since.
const std::vector<std::uint8_t>& FontAtlas::AtlasPixels() const { return impl_->pixels; }
int FontAtlas::AtlasWidth() const { return impl_->width; }
int FontAtlas::AtlasHeight() const { return impl_->height; }

}  // namespace zf::render
