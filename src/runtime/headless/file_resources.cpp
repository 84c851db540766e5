/*
 * Loads files relative to a root directory and turns pictures into RGBA bytes, using stb_image
 * compiled privately into this unit for PNG and JPEG. LoadPicture is the entry that ties the rest
 * together: a path with the flag prefix is drawn from a built-in table of designs, and other paths
 * are resolved, read and decoded. Failures come back as an empty optional or an empty Picture, so
 * callers have to test the result.
 */
#include "runtime/headless/file_resources.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/log.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace zf {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

enum class Layout {
  Horizontal,  // stripes top to bottom
  Vertical,    // stripes left to right
  Nordic,      // field, cross off-centre toward the hoist
  Cross,       // field, centred cross
  Disc,        // field, centred disc
};

// Weights, when given, need one entry per colour, because the drawing indexes both lists together.
// Cross, Nordic and Disc read the first two colours without checking, so they need at least two.
struct FlagDesign {
  Layout layout = Layout::Horizontal;
  std::vector<Rgb> colors;   // stripes; or field then cross/disc (then an inner cross)
  std::vector<int> weights;  // stripe widths (empty = equal)
};

const Rgb kWhite{255, 255, 255}, kRed{206, 17, 38}, kBlue{0, 56, 168}, kBlack{0, 0, 0}, kGold{255, 206, 0},
    kGreen{0, 146, 70}, kYellow{254, 203, 0}, kOrange{255, 130, 0}, kSky{0, 87, 183}, kMaroon{158, 48, 57},
    kNavy{0, 38, 84}, kDarkRed{198, 12, 48};

// Built once on first use. The transparent comparator std::less<> lets DrawFlag search with a
// string_view without creating a string. Names must match exactly, including case.
const std::map<std::string, FlagDesign, std::less<>>& Designs() {
  static const std::map<std::string, FlagDesign, std::less<>> designs = [] {
    std::map<std::string, FlagDesign, std::less<>> d;
    auto add = [&](std::initializer_list<const char*> names, FlagDesign design) {
      // Each name gets its own copy of the design; a name added twice keeps the later one.
      for (const char* n : names) d[n] = design;
    };
    using L = Layout;
    add({"English", "England"}, {L::Cross, {kWhite, kRed}, {}});
    add({"German", "Germany"}, {L::Horizontal, {kBlack, kDarkRed, kGold}, {}});
    add({"French", "France"}, {L::Vertical, {kBlue, kWhite, kRed}, {}});
    add({"Italian", "Italy"}, {L::Vertical, {kGreen, kWhite, kRed}, {}});
    // Weights 1, 2, 1 add up to 4, so the stripes take a quarter, a half and a quarter of the
    // height.
    add({"Spanish", "Spain"}, {L::Horizontal, {kDarkRed, kYellow, kDarkRed}, {1, 2, 1}});
    add({"Portuguese", "Portugal"}, {L::Vertical, {{0, 102, 0}, kRed}, {2, 3}});
    add({"Dutch", "Netherlands"}, {L::Horizontal, {{174, 28, 40}, kWhite, {33, 70, 139}}, {}});
    add({"Russian", "Russia"}, {L::Horizontal, {kWhite, kBlue, kRed}, {}});
    add({"Polish", "Poland"}, {L::Horizontal, {kWhite, {220, 20, 60}}, {}});
    add({"Ukrainian", "Ukraine"}, {L::Horizontal, {kSky, {255, 215, 0}}, {}});
    add({"Swedish", "Sweden"}, {L::Nordic, {{0, 106, 167}, {254, 204, 0}}, {}});
    add({"Danish", "Denmark"}, {L::Nordic, {kDarkRed, kWhite}, {}});
    // The third colour is what makes DrawFlag lay a narrower cross over the first.
    add({"Norwegian", "Norway"}, {L::Nordic, {{186, 12, 47}, kWhite, kNavy}, {}});
    add({"Finnish", "Finland"}, {L::Nordic, {kWhite, {0, 47, 108}}, {}});
    add({"Icelandic", "Iceland"}, {L::Nordic, {{2, 82, 156}, kWhite, {220, 30, 53}}, {}});
    add({"Japanese", "Japan"}, {L::Disc, {kWhite, {188, 0, 45}}, {}});
    add({"Korean", "Korea"}, {L::Disc, {kWhite, {205, 46, 58}}, {}});
    add({"Bengali", "Bangladesh"}, {L::Disc, {{0, 106, 78}, {244, 42, 65}}, {}});
    add({"Romanian", "Romania"}, {L::Vertical, {{0, 43, 127}, {252, 209, 22}, {206, 17, 38}}, {}});
    add({"Hungarian", "Hungary"}, {L::Horizontal, {{206, 41, 57}, kWhite, {71, 112, 80}}, {}});
    add({"Irish", "Ireland"}, {L::Vertical, {{22, 155, 98}, kWhite, kOrange}, {}});
    add({"Belgian", "Belgium"}, {L::Vertical, {kBlack, {253, 218, 36}, {239, 51, 64}}, {}});
    add({"Austrian", "Austria"}, {L::Horizontal, {{237, 41, 57}, kWhite, {237, 41, 57}}, {}});
    add({"Bulgarian", "Bulgaria"}, {L::Horizontal, {kWhite, {0, 150, 110}, {214, 38, 18}}, {}});
    add({"Estonian", "Estonia"}, {L::Horizontal, {{0, 114, 206}, kBlack, kWhite}, {}});
    add({"Lithuanian", "Lithuania"}, {L::Horizontal, {{253, 185, 19}, {0, 106, 68}, {193, 39, 45}}, {}});
    add({"Latvian", "Latvia"}, {L::Horizontal, {kMaroon, kWhite, kMaroon}, {2, 1, 2}});
    add({"Indonesian", "Indonesia"}, {L::Horizontal, {kRed, kWhite}, {}});
    add({"Thai", "Thailand"},
        {L::Horizontal, {{165, 25, 49}, kWhite, {45, 42, 74}, kWhite, {165, 25, 49}}, {1, 1, 2, 1, 1}});
    add({"Greek", "Greece"}, {L::Cross, {kWhite, {13, 94, 175}}, {}});
    add({"Swiss", "Switzerland"}, {L::Cross, {kRed, kWhite}, {}});
    add({"Czech", "Czechia"}, {L::Horizontal, {kWhite, {215, 20, 26}}, {}});
    add({"Slovenian", "Slovenia"}, {L::Horizontal, {kWhite, {0, 91, 187}, {237, 28, 36}}, {}});
    add({"Armenian", "Armenia"}, {L::Horizontal, {{217, 0, 18}, {0, 51, 160}, {242, 168, 0}}, {}});
    add({"Chinese", "China"}, {L::Disc, {{238, 28, 37}, {255, 255, 0}}, {}});
    add({"Turkish", "Turkey"}, {L::Disc, {{227, 10, 23}, kWhite}, {}});
    add({"Nigerian", "Nigeria"}, {L::Vertical, {{0, 135, 81}, kWhite, {0, 135, 81}}, {}});
    add({"Peruvian", "Peru"}, {L::Vertical, {{217, 16, 35}, kWhite, {217, 16, 35}}, {}});
    return d;
  }();
  return designs;
}

// Paints an opaque rectangle. The right and bottom edges are exclusive, so neighbouring stripes
// can share a coordinate without overlapping. Parts outside the picture are cut off, and an
// inverted rectangle paints nothing.
void Fill(Picture& p, int x0, int y0, int x1, int y1, Rgb c) {
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) {
      // Four bytes per pixel, row by row from the top: in a picture 10 wide, x = 3 and y = 2 start
      // at byte (2 * 10 + 3) * 4 = 92.
      uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      px[0] = c.r;
      px[1] = c.g;
      px[2] = c.b;
      px[3] = 255;
    }
}

}  // namespace

// An absolute path, or any path when no root is set, is used as it stands; with root "data",
// "a.png" becomes "data/a.png".
std::string FileResources::Resolve(const std::string& path) const {
  if (root_.empty() || std::filesystem::path(path).is_absolute()) return path;
  return (std::filesystem::path(root_) / path).string();
}

std::optional<std::vector<uint8_t>> FileResources::ReadFile(const std::string& path) const {
  // Binary mode keeps the bytes unchanged on platforms that translate line endings in text mode.
  std::ifstream in(Resolve(path), std::ios::binary);
  if (!in) {
    Log::Warning("Cannot read " + path);
    return std::nullopt;
  }
  // An empty file yields an empty vector, not nullopt, so callers can tell it from a file that
  // would not open.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Picture FileResources::DecodeImage(const std::vector<uint8_t>& bytes) const {
  Picture picture;
  if (bytes.empty()) {
    Log::Warning("Not a picture: no bytes");
    return picture;
  }
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count and
  // is not used further.
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!data) {
    Log::Warning(std::string("Not a picture: ") + stbi_failure_reason());
    return picture;
  }
  picture.width = w;
  picture.height = h;
  // The pixels are copied out before stb's buffer is released. The widening cast comes first so
  // that the product is computed in size_t.
  picture.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return picture;
}

Picture FileResources::LoadPicture(const std::string& path) const {
  // rfind limited to position 0 is a starts-with test; the rest of the path is the name to look
  // up.
  if (path.rfind(FLAG_PREFIX, 0) == 0) return DrawFlag(std::string_view(path).substr(FLAG_PREFIX.size()));
  const std::string file = path + ".png";
  std::error_code ec;
  // A missing picture is answered quietly here, whereas ReadFile would log a warning. The
  // error_code overload reports file system errors without throwing, and they count as missing.
  if (!std::filesystem::exists(Resolve(file), ec)) return {};
  auto bytes = ReadFile(file);
  return bytes ? DecodeImage(*bytes) : Picture{};
}

Picture FileResources::DrawFlag(std::string_view name) {
  const auto found = Designs().find(name);
  if (found == Designs().end()) return {};
  const FlagDesign& d = found->second;
  Picture p;
  p.width = FLAG_WIDTH;
  p.height = FLAG_HEIGHT;
  // Starts opaque white; the fills below then cover it.
  p.rgba.assign(static_cast<size_t>(p.width) * p.height * 4, 255);
  const int w = p.width, h = p.height;
  switch (d.layout) {
    case Layout::Horizontal:
    case Layout::Vertical: {
      std::vector<int> weights = d.weights.empty() ? std::vector<int>(d.colors.size(), 1) : d.weights;
      int total = 0;
      for (int v : weights) total += v;
      const int span = d.layout == Layout::Horizontal ? h : w;
      int start = 0, acc = 0;
      for (size_t i = 0; i < d.colors.size(); ++i) {
        acc += weights[i];
        // Edges come from the running sum of weights, not from rounded stripe widths, so rounding
        // leaves no gap. Three equal stripes over 100 pixels end at 33, 66 and 100, and the last
        // one always reaches the border.
        const int end = span * acc / total;
        if (d.layout == Layout::Horizontal)
          Fill(p, 0, start, w, end, d.colors[i]);
        else
          Fill(p, start, 0, end, h, d.colors[i]);
        start = end;
      }
      break;
    }
    case Layout::Nordic:
    case Layout::Cross: {
      Fill(p, 0, 0, w, h, d.colors[0]);
      // The Nordic upright sits at three eighths of the width: column 36 of 96, where a centred
      // cross has 48.
      const int cx = d.layout == Layout::Nordic ? w * 3 / 8 : w / 2;
      const int arm = h / 5;
      // The remainder term keeps an odd arm at full width: for a height of 65 the arm is 13,
      // running from 6 before the centre to 7 after it.
      Fill(p, cx - arm / 2, 0, cx + arm / 2 + arm % 2, h, d.colors[1]);
      Fill(p, 0, h / 2 - arm / 2, w, h / 2 + arm / 2 + arm % 2, d.colors[1]);
      if (d.colors.size() > 2) {
        // Half the arm but at least 2 pixels, so the halving below does not shrink it to nothing.
        // It is drawn last to lie on top.
        const int inner = std::max(2, arm / 2);
        Fill(p, cx - inner / 2, 0, cx + inner / 2, h, d.colors[2]);
        Fill(p, 0, h / 2 - inner / 2, w, h / 2 + inner / 2, d.colors[2]);
      }
      break;
    }
    case Layout::Disc: {
      Fill(p, 0, 0, w, h, d.colors[0]);
      const float r = h * 0.3f, cx = w * 0.5f, cy = h * 0.5f;
      // Distances are measured from pixel centres, hence the added 0.5. In a picture 15 by 10 the
      // radius is 3: pixel (7, 2) lies 2.5 from the middle and is painted, while (7, 1) lies 3.5
      // away and keeps the field colour.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (std::hypot(x + 0.5f - cx, y + 0.5f - cy) <= r) Fill(p, x, y, x + 1, y + 1, d.colors[1]);
      break;
    }
  }
  return p;
}

}  // namespace zf
