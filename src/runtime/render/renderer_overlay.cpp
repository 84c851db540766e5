// The overlay (HUD and menus): rectangles, rings, pictures, text and flat shapes, batched in
// the order they are drawn; a batch breaks only when the texture or the clip changes.
#include <algorithm>
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "runtime/render/render_log.h"
#include "runtime/render/renderer.h"
#include "runtime/render/renderer_impl.h"

namespace zf::render {

using detail::OverlayVertex;

namespace {

constexpr float kRectMode = 0.0f, kCircleMode = 1.0f, kImageMode = 2.0f, kTextMode = 3.0f, kFlatMode = 4.0f;
constexpr float kFeather = 1.0f;  // pixels added round distance-shaded quads for their soft edge

// Clamping comes before the conversion, so a channel above 1 or below 0 saturates instead of
// wrapping in the byte. Halves round up: 0.5 gives 127.5 and is stored as 128, while 1.2 is stored
// as 255.
void PackColour(std::uint8_t out[4], const glm::vec4& c) {
  for (int k = 0; k < 4; ++k) {
    out[k] = static_cast<std::uint8_t>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
  }
}

// Two unclipped states match whatever their rectangles hold. Clipped ones compare exactly, so
// popping a clip and pushing the same rectangle again can still continue the batch.
bool SameClip(const detail::OverlayBatch& b, bool clipped, const Rect& clip) {
  if (b.clipped != clipped) return false;
  return !clipped ||
         (b.clip.x == clip.x && b.clip.y == clip.y && b.clip.width == clip.width && b.clip.height == clip.height);
}

}  // namespace

// Looks only at the newest batch: joining an older one would change the drawing order. A new batch
// starts at the current end of overlayVertices, so the caller must append its vertices right after
// this call and add their number to count. The reference lasts only until another batch is added.
detail::OverlayBatch& Renderer::Impl::BatchFor(GLuint texture) {
  const bool clipped = !clipStack.empty();
  const Rect clip = clipped ? clipStack.back() : Rect{};
  if (!overlayBatches.empty()) {
    detail::OverlayBatch& last = overlayBatches.back();
    // Untextured shapes ignore the texture, so they join any batch with the same clip.
    if (SameClip(last, clipped, clip) && (texture == 0 || last.texture == 0 || last.texture == texture)) {
      // A batch begun by plain shapes takes the first real texture that joins it. For example a
      // rectangle, text, another rectangle and then a picture under one clip make two batches: the
      // first three share the font texture, and the picture starts the second.
      if (texture != 0) last.texture = texture;
      return last;
    }
  }
  detail::OverlayBatch b;
  b.texture = texture;
  b.clipped = clipped;
  b.clip = clip;
  b.first = static_cast<GLint>(overlayVertices.size());
  overlayBatches.push_back(b);
  return overlayBatches.back();
}

void Renderer::Impl::OverlayQuad(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& uv0, const glm::vec2& uv1,
                                 const glm::vec4& params, const glm::vec4& colour, GLuint texture,
                                 const glm::vec2& localCentre, float outline) {
  if (!inFrame) {
    detail::LogWarningOnce("overlay drawing outside BeginFrame/EndFrame is ignored");
    return;
  }
  // The batch must be fetched before any vertex is pushed, because a new one records the current
  // vertex count as its first.
  detail::OverlayBatch& batch = BatchFor(texture);
  OverlayVertex v[4];
  const glm::vec2 corners[4] = {{p0.x, p0.y}, {p1.x, p0.y}, {p1.x, p1.y}, {p0.x, p1.y}};
  const glm::vec2 uvs[4] = {{uv0.x, uv0.y}, {uv1.x, uv0.y}, {uv1.x, uv1.y}, {uv0.x, uv1.y}};
  for (int i = 0; i < 4; ++i) {
    v[i].position = corners[i];
    // Rectangles sample no picture, so their uv.x carries the outline thickness instead; DrawRect
    // leaves it at the default 0.
    v[i].uv = params.x == kRectMode ? glm::vec2(outline, 0.0f) : uvs[i];
    // Offset in pixels from the shape's reference point. For a 100 by 40 rectangle the corners lie
    // at 51 and 21 either side of the centre, the feather included.
    v[i].local = corners[i] - localCentre;
    v[i].params = params;
    PackColour(v[i].colour, colour);
  }
  // Two triangles sharing the diagonal from corner 0 to corner 2. The overlay is drawn without an
  // index buffer, so the shared corners are stored twice and the batch grows by six.
  for (int i : {0, 1, 2, 0, 2, 3}) overlayVertices.push_back(v[i]);
  batch.count += 6;
}

// Asks for texture 0, so flat triangles can join a textured batch under the same clip. The
// value-initialised vertex leaves uv and local at zero.
void Renderer::Impl::OverlayTriangle(const glm::vec2 p[3], const glm::vec4& colour) {
  if (!inFrame) return;
  detail::OverlayBatch& batch = BatchFor(0);
  for (int i = 0; i < 3; ++i) {
    OverlayVertex v{};
    v.position = p[i];
    v.params = {kFlatMode, 0.0f, 0.0f, 0.0f};
    PackColour(v.colour, colour);
    overlayVertices.push_back(v);
  }
  batch.count += 3;
}

// The quad is grown by the feather, but params keep the true half size. The corner radius is
// limited to half the shorter side: on a 100 by 40 rectangle a radius of 30 becomes 20.
void Renderer::DrawRect(const Rect& rect, const glm::vec4& colour, float cornerRadius) {
  if (rect.width <= 0.0f || rect.height <= 0.0f) return;
  const glm::vec2 half(rect.width * 0.5f, rect.height * 0.5f);
  const glm::vec2 centre(rect.x + half.x, rect.y + half.y);
  const float r = std::clamp(cornerRadius, 0.0f, std::min(half.x, half.y));
  impl_->OverlayQuad(centre - half - kFeather, centre + half + kFeather, {}, {}, {kRectMode, half.x, half.y, r}, colour,
                     0, centre);
}

void Renderer::DrawRectOutline(const Rect& rect, const glm::vec4& colour, float thickness, float cornerRadius) {
  if (rect.width <= 0.0f || rect.height <= 0.0f || thickness <= 0.0f) return;
  const glm::vec2 half(rect.width * 0.5f, rect.height * 0.5f);
  const glm::vec2 centre(rect.x + half.x, rect.y + half.y);
  const float r = std::clamp(cornerRadius, 0.0f, std::min(half.x, half.y));
  // Thickness has the same limit as the radius, half the shorter side, and travels as the outline
  // argument.
  impl_->OverlayQuad(centre - half - kFeather, centre + half + kFeather, {}, {}, {kRectMode, half.x, half.y, r}, colour,
                     0, centre, std::min(thickness, std::min(half.x, half.y)));
}

void Renderer::DrawCircle(const glm::vec2& centre, float radius, const glm::vec4& colour, float thickness) {
  if (radius <= 0.0f) return;
  const glm::vec2 ext(radius + kFeather);
  impl_->OverlayQuad(centre - ext, centre + ext, {}, {}, {kCircleMode, radius, std::max(thickness, 0.0f), 0.0f}, colour,
                     0, centre);
}

// An id of 0 must stop here, since BatchFor would take it for an untextured shape. The v
// coordinates are passed swapped: with a uv rectangle covering 0 to 1, the edge at rect.y gets v =
// 1 and the opposite edge gets v = 0.
void Renderer::DrawImage(TextureId texture, const Rect& rect, const glm::vec4& tint, const Rect& uv) {
  const GLuint id = impl_->TextureOf(texture);
  if (id == 0) {
    detail::LogWarningOnce("DrawImage of an unknown or released texture is skipped");
    return;
  }
  if (rect.width <= 0.0f || rect.height <= 0.0f) return;
  // The picture's top row is at v = 0, and the rectangle's bottom edge shows its bottom.
  impl_->OverlayQuad({rect.x, rect.y}, {rect.x + rect.width, rect.y + rect.height}, {uv.x, uv.y + uv.height},
                     {uv.x + uv.width, uv.y}, {kImageMode, 0.0f, 0.0f, 0.0f}, tint, id, {rect.x, rect.y});
}

void Renderer::DrawText(std::string_view text, const glm::vec2& anchor, float pixelSize, const glm::vec4& colour,
                        TextAlign align, FontWeight weight) {
  Impl& s = *impl_;
  if (!s.font || text.empty() || pixelSize <= 0.0f) return;
  // The scratch list is a member so that its storage is reused from one text to the next.
  s.glyphScratch.clear();
  s.font->Layout(text, anchor, pixelSize, weight, align, s.glyphScratch);
  for (const GlyphQuad& q : s.glyphScratch) {
    // Each glyph is one quad with v swapped as in DrawImage. All use the font texture, so a run of
    // text stays in one batch.
    s.OverlayQuad(q.min, q.max, {q.uvMin.x, q.uvMax.y}, {q.uvMax.x, q.uvMin.y}, {kTextMode, 0.0f, 0.0f, 0.0f}, colour,
                  s.fontTexture, q.min);
  }
}

void Renderer::DrawTextInRect(std::string_view text, const Rect& rect, float pixelSize, const glm::vec4& colour,
                              TextAlign align, FontWeight weight) {
  if (!impl_->font) return;
  // With y upwards, a rectangle at y = 100 of height 40 and a text box of height 20 with ascent 15
  // give a baseline of 120 + (10 - 15) = 115. The box then spans 110 to 130, centred on 120.
  const TextMetrics m = MeasureText(text, pixelSize, weight);
  // Centre the whole box (first line's ascent to the last line's descent) in the rectangle.
  const float baseline = rect.y + rect.height * 0.5f + (m.Height() * 0.5f - m.ascent);
  // The anchor is the edge or middle that matches align, which DrawText then passes to the layout.
  const float x = align == TextAlign::Left    ? rect.x
                  : align == TextAlign::Right ? rect.x + rect.width
                                              : rect.x + rect.width * 0.5f;
  DrawText(text, {x, baseline}, pixelSize, colour, align, weight);
}

TextMetrics Renderer::MeasureText(std::string_view text, float pixelSize, FontWeight weight) const {
  if (!impl_->font) return {};
  return impl_->font->Measure(text, pixelSize, weight);
}

void Renderer::DrawShape(const MeshData& shape, const glm::vec2& centre, float scale, float rotationRadians,
                         const glm::vec4& colour) {
  if (shape.primitive != Primitive::Triangles) {
    detail::LogWarningOnce("DrawShape draws triangle meshes only");
    return;
  }
  const float c = std::cos(rotationRadians), s = std::sin(rotationRadians);
  // Indices left over after the last full triangle are ignored: seven indices draw two triangles.
  for (std::size_t i = 0; i + 2 < shape.indices.size(); i += 3) {
    glm::vec2 p[3];
    glm::vec4 vc(0.0f);
    bool valid = true;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t idx = shape.indices[i + static_cast<std::size_t>(k)];
      // One index out of range drops its whole triangle; the others are still drawn.
      if (idx >= shape.positions.size()) {
        valid = false;
        break;
      }
      // Drops z, scales, then rotates and finally moves to the centre. A quarter turn takes (1, 0)
      // to (0, 1).
      const glm::vec2 q = glm::vec2(shape.positions[idx]) * scale;
      p[k] = centre + glm::vec2(q.x * c - q.y * s, q.x * s + q.y * c);
      vc += idx < shape.colours.size() ? shape.colours[idx] : glm::vec4(1.0f);
    }
    if (!valid) continue;
    // Each triangle gets one flat colour, the mean of its three vertex colours times the given
    // one. Vertices without a colour count as white and so leave the given colour unchanged.
    impl_->OverlayTriangle(p, colour * (vc / 3.0f));
  }
}

// Stores the overlap with the current clip, so a nested clip can't reach outside its parent, and
// comparing with the top entry alone is enough. Inside (0, 0, 100, 100), pushing (80, 80, 50, 50)
// stores (80, 80, 20, 20). Rectangles that don't meet store a zero size, which RenderOverlay
// skips.
void Renderer::PushClip(const Rect& rect) {
  Rect r = rect;
  if (!impl_->clipStack.empty()) {
    const Rect& o = impl_->clipStack.back();
    const float x0 = std::max(r.x, o.x), y0 = std::max(r.y, o.y);
    const float x1 = std::min(r.x + r.width, o.x + o.width), y1 = std::min(r.y + r.height, o.y + o.height);
    r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  impl_->clipStack.push_back(r);
}

void Renderer::PopClip() {
  if (impl_->clipStack.empty()) {
    detail::LogWarningOnce("PopClip without PushClip is ignored");
    return;
  }
  impl_->clipStack.pop_back();
}

// Uploads the vertices of all batches once, then draws each batch as a range of that buffer. Depth
// testing is off, so later batches cover earlier ones.
void Renderer::Impl::RenderOverlay() {
  if (overlayVertices.empty()) return;
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  UseProgram(overlayProgram);
  glUniform2f(overlayScreen, static_cast<float>(viewport.x), static_cast<float>(viewport.y));
  glUniform1i(overlayTexture, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(overlayVao);
  glBindBuffer(GL_ARRAY_BUFFER, overlayBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(overlayVertices.size() * sizeof(OverlayVertex)),
               overlayVertices.data(), GL_STREAM_DRAW);
  for (const detail::OverlayBatch& b : overlayBatches) {
    if (b.count == 0) continue;
    if (b.clipped) {
      if (b.clip.width <= 0.0f || b.clip.height <= 0.0f) continue;
      glEnable(GL_SCISSOR_TEST);
      glScissor(static_cast<GLint>(std::floor(b.clip.x)), static_cast<GLint>(std::floor(b.clip.y)),
                static_cast<GLsizei>(std::ceil(b.clip.width)), static_cast<GLsizei>(std::ceil(b.clip.height)));
    } else {
      // The previous batch may have left the scissor on.
      glDisable(GL_SCISSOR_TEST);
    }
    // A batch that no textured quad joined still has texture 0 and gets the white texture.
    BindTexture(b.texture != 0 ? b.texture : whiteTexture);
    glDrawArrays(GL_TRIANGLES, b.first, b.count);
    ++building.overlayDrawCalls;
  }
  // The depth mask has to be on again before the next depth clear, because glClear obeys it.
  // Blending stays enabled and culling disabled on return.
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
}

}  // namespace zf::render
