// Drawing in points on a cairo surface: the context views draw into and image contexts
// hand out. The user space is the view's (y downward); the device scale is part of the
// matrix. Blend modes carry the platform's numbering, each mapped to a cairo operator.
//
// clipToMask() has no cairo counterpart: the drawing after it goes into a group that
// starts as a copy of the backdrop (so blend modes see what lies below) and that the
// matching restoreGState() puts back through the mask's alpha.
//
// Thread safety: one context belongs to one thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

typedef struct _cairo cairo_t;

namespace ui {

enum class BlendMode {
  Normal = 0,
  Multiply = 1,
  Screen = 2,
  Overlay = 3,
  Darken = 4,
  Lighten = 5,
  ColorDodge = 6,
  ColorBurn = 7,
  SoftLight = 8,
  HardLight = 9,
  Difference = 10,
  Exclusion = 11,
  Hue = 12,
  Saturation = 13,
  Color = 14,
  Luminosity = 15,
  Clear = 16,
  Copy = 17,
  SourceIn = 18,
  SourceOut = 19,
  SourceAtop = 20,
  DestinationOver = 21,
  DestinationIn = 22,
  DestinationOut = 23,
  DestinationAtop = 24,
  XOR = 25,
  PlusDarker = 26,
  PlusLighter = 27,
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

class GraphicsContext {
 public:
  // Draws through cr, which the caller keeps alive; the context adds a reference.
  explicit GraphicsContext(cairo_t* cr);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  cairo_t* cairo() const { return cr_; }

  void saveGState();
  void restoreGState();

  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  void rotateCTM(double radians);
  void concatCTM(AffineTransform transform);

  void setFillColor(const Color& color);
  void setStrokeColor(const Color& color);
  void setLineWidth(double width);
  void setLineCap(LineCap cap);
  void setLineJoin(LineJoin join);
  void setLineDash(double phase, const std::vector<double>& lengths);
  // Multiplies everything drawn afterwards.
  void setAlpha(double alpha);
  double alpha() const { return state_.alpha; }
  void setBlendMode(BlendMode mode);
  void setShouldAntialias(bool antialias);

  void fillRect(Rect rect);
  void strokeRect(Rect rect);
  // Makes the rectangle transparent.
  void clearRect(Rect rect);
  void fillEllipseInRect(Rect rect);
  void strokeEllipseInRect(Rect rect);

  // The current path.
  void beginPath();
  void moveToPoint(Point p);
  void addLineToPoint(Point p);
  void addCurveToPoint(Point control1, Point control2, Point end);
  void addQuadCurveToPoint(Point control, Point end);
  void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
  void addRect(Rect rect);
  void addRoundedRect(Rect rect, double cornerRadius);
  void addEllipseInRect(Rect rect);
  void closePath();
  void fillPath();
  void eoFillPath();
  void strokePath();
  // Intersects the clip with the current path and clears the path.
  void clip();
  void clipToRect(Rect rect);
  // Later drawing shows only where the mask image is opaque, stretched over rect.
  void clipToMask(Rect rect, const Image& mask);

  // The image stretched over rect, honouring the current alpha and blend mode.
  void drawImage(Rect rect, const Image& image);

 private:
  struct MaskLayer {
    std::shared_ptr<Image> mask;
    Rect rect;
    int depth;  // the save depth that restoring ends it
  };
  void setColor(const Color& color, double* rgba, std::shared_ptr<const Image>* pattern);
  void setSource(const double* rgba, const std::shared_ptr<const Image>& pattern);
  void sourceFill();
  void sourceStroke();
  void paintShape(bool fill);

  struct State {
    double fill[4] = {0, 0, 0, 1};
    double stroke[4] = {0, 0, 0, 1};
    std::shared_ptr<const Image> fillPattern, strokePattern;
    double alpha = 1;
  };
  cairo_t* cr_;
  State state_;
  std::vector<State> saved_;
  std::vector<MaskLayer> masks_;
};

// The whole pixels of a bitmap of size points at scale: each side rounded up, one at least.
struct BitmapPixels {
  int width = 1, height = 1;
};
BitmapPixels BitmapPixelsFor(Size size, double scale);

// Draws into a new bitmap of size (points) at scale and gives the result as an image.
class ImageRenderer {
 public:
  // A scale of 0 means the screen's.
  ImageRenderer(Size size, double scale = 0, bool opaque = false);
  std::shared_ptr<Image> image(const std::function<void(GraphicsContext&)>& actions) const;

 private:
  Size size_;
  double scale_;
  bool opaque_;
};

// The platform's stack of current contexts: begin pushes a bitmap context that
// GetCurrentContext() answers, end pops it. Views draw with their context pushed too.
void BeginImageContextWithOptions(Size size, bool opaque, double scale);
GraphicsContext* GetCurrentContext();
void PushContext(GraphicsContext& context);
// Pops a pushed context; an image context stays until EndImageContext().
void PopContext();
std::shared_ptr<Image> GetImageFromCurrentImageContext();
void EndImageContext();

}  // namespace ui
