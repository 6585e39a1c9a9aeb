#include "platform/web/WebView.h"

#include <litehtml/litehtml.h>
// After litehtml.h, which it needs first.
#include <litehtml/el_body.h>
#include <litehtml/el_div.h>
#include <litehtml/el_para.h>
#include <litehtml/el_td.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/String.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextLayout.h"

namespace web {

namespace {

// Our master style sheet: the package ships none.
constexpr char kMasterCss[] = R"css(
html { display: block; }
head, style, script, title, meta, link { display: none; }
body { display: block; margin: 8px; }
p, div, ul, ol, dl, dd, dt, blockquote, pre, section, article, header, footer, nav, figure, address { display: block; }
p, ul, ol, dl, blockquote, pre, figure { margin-top: 1em; margin-bottom: 1em; }
h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; }
ul, ol { padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
li { display: list-item; }
dd { margin-left: 40px; }
b, strong, th { font-weight: bold; }
i, em, cite, var { font-style: italic; }
a[href] { color: #0645ad; text-decoration: underline; }
pre, code, tt, kbd, samp { font-family: monospace; }
pre { white-space: pre; }
br { display: block; }
hr { display: block; border-top: 1px solid #a2a9b1; margin: 0.5em 0; }
img { display: inline-block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; }
caption { display: table-caption; text-align: center; }
center { display: block; text-align: center; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
)css";

ui::Color ToColor(const litehtml::web_color& c) {
  return *ui::Color::colorWithRedGreenBlueAlpha(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

ui::Rect ToRect(const litehtml::position& p) { return ui::RectMake(p.x, p.y, p.width, p.height); }

litehtml::context& SharedContext() {
  static litehtml::context* context = [] {
    auto* c = new litehtml::context;
    c->load_master_stylesheet(kMasterCss);
    return c;
  }();
  return *context;
}

// Whether path names the folder (or file) itself or something below it, with no ".."
// step that could climb back out.
bool InsideFolder(const std::string& path, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || path.empty()) return false;
  const bool below = path == folder || path.rfind(folder == "/" ? folder : folder + "/", 0) == 0;
  const std::string padded = "/" + path + "/";
  return below && padded.find("/../") == std::string::npos;
}

// A reference resolved against a base; fragments and absolute URLs stand as they are.
// The address a browser makes of an href as written: spaces, control characters and bytes
// outside ASCII percent-encoded ("/guide/Canton of Etaples" is a valid link); escapes
// already there stay.
std::string EncodedHref(const std::string& href) {
  static const char* kHex = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(href.size());
  for (char c : href) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}' ||
        c == '|' || c == '\\' || c == '^') {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::string Resolve(const std::string& written, const std::optional<ns::URL>& base) {
  const std::string href = EncodedHref(written);
  if (href.empty() || !base) return href;
  if (auto url = ns::URL::URLWithString(href); url && url->scheme()) return href;
  const std::string& b = base->absoluteString();
  if (href[0] == '#') return b.substr(0, b.find('#')) + href;
  size_t schemeEnd = b.find("://");
  if (schemeEnd == std::string::npos) return href;
  size_t pathStart = b.find('/', schemeEnd + 3);
  std::string origin = pathStart == std::string::npos ? b : b.substr(0, pathStart);
  if (href.rfind("//", 0) == 0) return b.substr(0, schemeEnd + 1) + href;
  if (href[0] == '/') return origin + href;
  std::string path = b.substr(0, b.find_first_of("?#"));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash < schemeEnd + 3) return origin + "/" + href;
  return path.substr(0, slash + 1) + href;
}

// A table cell whose spans stay within what browsers honour (at most 1000 columns and
// 65534 rows, at least one of each): the table grid is laid out cell by spanned cell, so
// one cell spanning a million columns would take seconds and hundreds of megabytes.
class BoundedTableCell : public litehtml::el_td {
 public:
  using el_td::el_td;

  static constexpr long kMaximumColumnSpan = 1000;
  static constexpr long kMaximumRowSpan = 65534;

  void set_attr(const char* name, const char* value) override {
    long bound = 0;
    if (name && value && litehtml::t_strcasecmp(name, "colspan") == 0) bound = kMaximumColumnSpan;
    if (name && value && litehtml::t_strcasecmp(name, "rowspan") == 0) bound = kMaximumRowSpan;
    if (bound == 0) return el_td::set_attr(name, value);
    // As browsers read it: the leading integer, 1 where there is none.
    char* end = nullptr;
    long span = std::strtol(value, &end, 10);
    if (end == value) span = 1;
    el_td::set_attr(name, std::to_string(std::clamp(span, 1L, bound)).c_str());
  }
};

// Whether litehtml lays the character out as a word of its own (an ideograph), so that a
// line may end on either side of it.
bool IsIdeograph(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF);
}

// The first or the last character of an element's text (UTF-8), 0 for none.
char32_t EdgeCharacter(const litehtml::element::ptr& el, bool last) {
  litehtml::tstring text;
  el->get_text(text);
  if (text.empty()) return 0;
  size_t start = 0;
  if (last) {
    start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  }
  const auto lead = static_cast<unsigned char>(text[start]);
  const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length && start + i < text.size(); ++i)
    c = (c << 6) | (static_cast<unsigned char>(text[start + i]) & 0x3F);
  return c;
}

// A block whose lines never end between two words with nothing between them. litehtml
// makes each word a box of its own and ends a line before any box that does not fit, so
// a word that runs on in another element ("<a>Launceston</a>).") lost its bracket and
// full stop to the next line. Before such a word is placed, the words glued to it are
// measured with it, and when together they do not fit, a new line takes them all.
template <class Base>
class GluedWordsBlock : public Base {
 public:
  using Base::Base;

  int place_element(const litehtml::element::ptr& el, int max_width) override {
    startLineForGluedWords(el, max_width);
    return Base::place_element(el, max_width);
  }

 private:
  // Words glued to one are measured up to this many.
  static constexpr int kMaximumGluedWords = 8;

  static bool IsWord(const litehtml::element::ptr& el) {
    return el && el->get_display() == litehtml::display_inline_text && !el->is_white_space() && !el->is_break();
  }

  // The leaf after el in document order inside this block; null at the block's end.
  litehtml::element::ptr nextLeaf(litehtml::element::ptr el) const {
    for (;;) {
      litehtml::element::ptr parent = el->parent();
      if (!parent || el.get() == this) return nullptr;
      const int count = int(parent->get_children_count());
      int index = 0;
      while (index < count && parent->get_child(index) != el) ++index;
      if (index + 1 < count) {
        litehtml::element::ptr next = parent->get_child(index + 1);
        // Into an inline element to its first leaf; anything else stands as it is.
        while (next->get_display() == litehtml::display_inline && next->get_children_count() > 0)
          next = next->get_child(0);
        if (next->get_display() == litehtml::display_inline && next->get_children_count() == 0) {
          el = next;  // an empty inline element: on to what follows it
          continue;
        }
        return next;
      }
      el = parent;
    }
  }

  // The width of the words that follow the word with no space between, 0 for none.
  int gluedWidth(const litehtml::element::ptr& word, int max_width) const {
    int width = 0;
    litehtml::element::ptr current = word;
    for (int i = 0; i < kMaximumGluedWords; ++i) {
      litehtml::element::ptr next = nextLeaf(current);
      if (!IsWord(next) || IsIdeograph(EdgeCharacter(current, true)) || IsIdeograph(EdgeCharacter(next, false))) break;
      litehtml::size size;
      next->get_content_size(size, max_width);
      width += size.width;
      current = next;
    }
    return width;
  }

  void startLineForGluedWords(const litehtml::element::ptr& el, int max_width) {
    if (this->m_white_space == litehtml::white_space_nowrap || this->m_white_space == litehtml::white_space_pre) return;
    if (!IsWord(el) || this->m_boxes.empty()) return;
    const auto& line = this->m_boxes.back();
    if (line->get_type() != litehtml::box_line || line->is_empty()) return;
    const int glued = gluedWidth(el, max_width);
    if (glued <= 0) return;
    litehtml::size own;
    el->get_content_size(own, max_width);
    int left = 0, right = max_width;
    this->get_line_left_right(line->top(), max_width, left, right);
    // Together they fit where the line stands, or not even on a line of their own.
    if (line->right() + own.width + glued <= right || own.width + glued > right - left) return;
    litehtml::line_context context{};
    this->new_box(el, max_width, context);
  }
};

}  // namespace

// The litehtml document with its container: fonts, measuring, drawing, images, links.
class Document : public litehtml::document_container {
 public:
  // Images are read only from inside readAccess (a folder or one file; none: no files).
  Document(const std::string& html, std::optional<ns::URL> base, double fontSize, std::optional<std::string> readAccess)
      : base_(std::move(base)), fontSize_(fontSize), readAccess_(std::move(readAccess)) {
    doc_ = litehtml::document::createFromUTF8(html.c_str(), this, &SharedContext());
  }
  ~Document() { doc_.reset(); }

  int render(int width) { return doc_ ? doc_->render(std::max(1, width)) : 0; }
  int height() const { return doc_ ? doc_->height() : 0; }
  void draw(ui::GraphicsContext& context, ui::Rect clip) {
    if (!doc_) return;
    litehtml::position c(int(std::floor(clip.origin.x)), int(std::floor(clip.origin.y)),
                         int(std::ceil(clip.size.width)) + 1, int(std::ceil(clip.size.height)) + 1);
    doc_->draw(reinterpret_cast<litehtml::uint_ptr>(&context), 0, 0, &c);
  }
  litehtml::element::ptr root() const { return doc_ ? doc_->root() : nullptr; }
  const std::string& title() const { return title_; }
  // The canvas's colour: the root element's background, or the body's when the root has
  // none; it fills the whole view, not only the box the text takes.
  std::shared_ptr<const ui::Color> canvasColor() const {
    litehtml::element::ptr top = root();
    const litehtml::background* background = top ? top->get_background() : nullptr;
    if (!background || !background->m_color.alpha) return nullptr;
    return std::make_shared<const ui::Color>(ToColor(background->m_color));
  }

  // ---- container
  litehtml::uint_ptr create_font(const char*, int size, int weight, litehtml::font_style, unsigned int decoration,
                                 litehtml::font_metrics* fm) override {
    size = std::clamp(size, 1, 400);
    auto font = weight >= 600 ? ui::Font::boldSystemFontOfSize(size) : ui::Font::systemFontOfSize(size);
    fonts_.push_back({font, decoration});
    if (fm) {
      fm->ascent = int(std::round(font->ascender()));
      fm->descent = int(std::round(-font->descender()));
      fm->height = int(std::round(font->lineHeight()));
      fm->x_height = int(std::round(size * 0.55));
      fm->draw_spaces = (decoration & litehtml::font_decoration_underline) != 0;
    }
    return fonts_.size();
  }
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const char* text, litehtml::uint_ptr hFont) override {
    const FontEntry* f = font(hFont);
    if (!f || !text || !*text) return 0;
    // Measurement leaves out trailing white space, and litehtml measures spaces alone.
    ui::TextAttributes attributes{f->font, nullptr};
    std::string s(text);
    if (std::isspace(static_cast<unsigned char>(s.back()))) {
      return int(
          std::ceil(ui::sizeWithAttributes(s + "x", attributes).width - ui::sizeWithAttributes("x", attributes).width));
    }
    return int(std::ceil(ui::sizeWithAttributes(s, attributes).width));
  }
  void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr hFont, litehtml::web_color color,
                 const litehtml::position& pos) override {
    const FontEntry* f = font(hFont);
    if (!f || !text) return;
    auto& context = *reinterpret_cast<ui::GraphicsContext*>(hdc);
    auto c = std::make_shared<const ui::Color>(ToColor(color));
    ui::AttributedString s(text, ui::TextAttributes{f->font, c});
    ui::TextLayout layout(s, ui::TextStyle{f->font, c});
    layout.draw(context, {double(pos.x), double(pos.y)});
    if (f->decoration & litehtml::font_decoration_underline) {
      context.setFillColor(*c);
      double y = pos.y + f->font->ascender() + 1.5;
      context.fillRect(ui::RectMake(pos.x, y, pos.width, 1));
    }
  }
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return int(std::round(fontSize_)); }
  const char* get_default_font_name() const override { return "DejaVu Sans"; }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
    auto& context = *reinterpret_cast<ui::GraphicsContext*>(hdc);
    context.setFillColor(ToColor(marker.color));
    ui::Rect r = ToRect(marker.pos);
    switch (marker.marker_type) {
      case litehtml::list_style_type_circle:
        context.setStrokeColor(ToColor(marker.color));
        context.strokeEllipseInRect(r);
        break;
      case litehtml::list_style_type_square:
        context.fillRect(r);
        break;
      case litehtml::list_style_type_disc:
        context.fillEllipseInRect(r);
        break;
      default: {
        // Numbered lists: the number right-aligned before the item.
        const FontEntry* f = font(marker.font);
        if (!f || marker.index < 0) break;
        std::string text = std::to_string(marker.index) + ".";
        double width = ui::sizeWithAttributes(text, ui::TextAttributes{f->font, nullptr}).width;
        auto c = std::make_shared<const ui::Color>(ToColor(marker.color));
        ui::TextLayout layout(ui::AttributedString(text, ui::TextAttributes{f->font, c}), ui::TextStyle{f->font, c});
        double y = r.origin.y + r.size.height / 2 - f->font->lineHeight() / 2;
        layout.draw(context, {r.origin.x + r.size.width - width - 2, y});
        break;
      }
    }
  }
  void load_image(const char* src, const char* baseurl, bool) override { image(src, baseurl); }
  void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override {
    if (auto img = image(src, baseurl)) {
      sz.width = int(std::round(img->size().width));
      sz.height = int(std::round(img->size().height));
    }
  }
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
    auto& context = *reinterpret_cast<ui::GraphicsContext*>(hdc);
    context.saveGState();
    context.clipToRect(ToRect(bg.clip_box));
    if (bg.color.alpha) {
      context.setFillColor(ToColor(bg.color));
      context.fillRect(ToRect(bg.border_box));
    }
    if (!bg.image.empty()) {
      if (auto img = image(bg.image.c_str(), bg.baseurl.c_str())) {
        context.drawImage(ui::RectMake(bg.position_x, bg.position_y, bg.image_size.width, bg.image_size.height), *img);
      }
    }
    context.restoreGState();
  }
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& pos, bool) override {
    auto& context = *reinterpret_cast<ui::GraphicsContext*>(hdc);
    auto side = [&](const litehtml::border& border, ui::Rect r) {
      if (border.width <= 0 || border.style == litehtml::border_style_none ||
          border.style == litehtml::border_style_hidden)
        return;
      context.setFillColor(ToColor(border.color));
      context.fillRect(r);
    };
    side(b.top, ui::RectMake(pos.x, pos.y, pos.width, b.top.width));
    side(b.bottom, ui::RectMake(pos.x, pos.bottom() - b.bottom.width, pos.width, b.bottom.width));
    side(b.left, ui::RectMake(pos.x, pos.y, b.left.width, pos.height));
    side(b.right, ui::RectMake(pos.right() - b.right.width, pos.y, b.right.width, pos.height));
  }
  void set_caption(const char* caption) override { title_ = caption ? caption : ""; }
  void set_base_url(const char* base) override {
    if (base && *base) {
      if (auto url = ns::URL::URLWithString(Resolve(base, base_))) base_ = url;
    }
  }
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const char* url, const litehtml::element::ptr&) override {
    if (url) clicked_ = url;
  }
  void set_cursor(const char*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
    if (tt == litehtml::text_transform_uppercase) {
      for (auto& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    } else if (tt == litehtml::text_transform_lowercase) {
      for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  // External style sheets are not fetched.
  void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position& client) const override {
    client = litehtml::position(0, 0, clientWidth, clientHeight);
  }
  std::shared_ptr<litehtml::element> create_element(const char* tag, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>& doc) override {
    if (!tag) return nullptr;
    const auto is = [tag](const char* name) { return litehtml::t_strcasecmp(tag, name) == 0; };
    if (is("td") || is("th")) return std::make_shared<GluedWordsBlock<BoundedTableCell>>(doc);
    if (is("p")) return std::make_shared<GluedWordsBlock<litehtml::el_para>>(doc);
    if (is("div")) return std::make_shared<GluedWordsBlock<litehtml::el_div>>(doc);
    if (is("body")) return std::make_shared<GluedWordsBlock<litehtml::el_body>>(doc);
    // Other blocks that hold lines of text and that litehtml makes plain elements of (a list
    // item has a class of its own, which numbers it, and keeps it).
    for (const char* block : {"h1", "h2", "h3", "h4", "h5", "h6", "dd", "dt", "blockquote", "center", "caption"})
      if (is(block)) return std::make_shared<GluedWordsBlock<litehtml::html_tag>>(doc);
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = clientWidth;
    media.height = media.device_height = clientHeight;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }

  // A click at a page point: the href litehtml reports, if any.
  std::optional<std::string> click(int x, int y) {
    if (!doc_) return std::nullopt;
    clicked_.reset();
    litehtml::position::vector redraw;
    doc_->on_lbutton_down(x, y, x, y, redraw);
    doc_->on_lbutton_up(x, y, x, y, redraw);
    return clicked_;
  }

  std::optional<ns::URL> base_;
  int clientWidth = 320;
  int clientHeight = 480;

 private:
  struct FontEntry {
    std::shared_ptr<const ui::Font> font;
    unsigned decoration = 0;
  };
  const FontEntry* font(litehtml::uint_ptr h) const { return h >= 1 && h <= fonts_.size() ? &fonts_[h - 1] : nullptr; }
  // Images come from file URLs inside the read-access folder only; each is read once.
  std::shared_ptr<ui::Image> image(const char* src, const char* baseurl) {
    if (!src || !*src) return nullptr;
    std::optional<ns::URL> base = base_;
    if (baseurl && *baseurl) base = ns::URL::URLWithString(baseurl);
    std::string resolved = Resolve(src, base);
    auto it = images_.find(resolved);
    if (it != images_.end()) return it->second;
    std::shared_ptr<ui::Image> img;
    if (auto url = ns::URL::URLWithString(resolved);
        url && url->isFileURL() && readAccess_ && InsideFolder(url->path(), *readAccess_)) {
      img = ui::Image::imageWithContentsOfFile(url->path());
    }
    images_[resolved] = img;
    return img;
  }

  double fontSize_;
  const std::optional<std::string> readAccess_;
  std::vector<FontEntry> fonts_;
  std::map<std::string, std::shared_ptr<ui::Image>> images_;
  std::optional<std::string> clicked_;
  std::string title_;
  litehtml::document::ptr doc_;
};

namespace {

// Draws the page and the search highlights.
class PageView : public ui::View {
 public:
  static std::shared_ptr<PageView> create() { return make<PageView>(); }
  void drawRect(ui::GraphicsContext& context, ui::Rect dirty) override;
  std::function<void(ui::GraphicsContext&, ui::Rect)> painter;

 protected:
  friend class ui::View;
};

void PageView::drawRect(ui::GraphicsContext& context, ui::Rect dirty) {
  if (painter) painter(context, dirty);
}

}  // namespace

std::shared_ptr<WebView> WebView::create(ui::Rect frame) {
  auto view = make<WebView>();
  view->setFrame(frame);
  return view;
}

WebView::~WebView() = default;

void WebView::initialize() {
  View::initialize();
  setBackgroundColor(ui::Color::whiteColor());
  scrollView_ = ui::ScrollView::create(bounds());
  scrollView_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  addSubview(scrollView_);
  auto page = PageView::create();
  page->setOpaque(false);
  page->painter = [this](ui::GraphicsContext& context, ui::Rect dirty) {
    if (document_) document_->draw(context, dirty);
    if (highlights_.empty()) return;
    context.setFillColor(*ui::Color::colorWithRedGreenBlueAlpha(1, 1, 0, 0.5));
    for (const auto& r : highlights_) context.fillRect(r);
    // The current match stands out from the others.
    if (currentHighlight_ >= 0 && size_t(currentHighlight_) < highlights_.size()) {
      context.setFillColor(*ui::Color::colorWithRedGreenBlueAlpha(1, 0.55, 0, 0.6));
      context.fillRect(highlights_[size_t(currentHighlight_)]);
    }
  };
  pageView_ = page;
  scrollView_->addSubview(pageView_);
  // A finger's tap on a link follows it; a drag stays the scroll view's. The page is the
  // web view's own subview, so it never outlives `this`.
  pageView_->addGestureRecognizer(ui::TapGestureRecognizer::create(
      this, [this](ui::GestureRecognizer& tap) { activateLinkAtPoint(tap.locationInView(this)); }));
}

void WebView::layoutSubviews() {
  View::layoutSubviews();
  scrollView_->setFrame(bounds());
  if (document_ && bounds().size.width != laidOutWidth_) relayout();
}

void WebView::relayout() {
  if (!document_) return;
  laidOutWidth_ = bounds().size.width;
  document_->clientWidth = int(bounds().size.width);
  document_->clientHeight = int(bounds().size.height);
  document_->render(int(bounds().size.width));
  double height = document_->height();
  // Below a page shorter than the view, and past its ends when scrolled, the page's own
  // ground shows, as a browser paints its canvas.
  scrollView_->setBackgroundColor(document_->canvasColor());
  pageView_->setFrame(ui::RectMake(0, 0, bounds().size.width, height));
  scrollView_->setContentSize({bounds().size.width, height});
  pageView_->setNeedsDisplay();
}

void WebView::load(const std::string& html, std::optional<ns::URL> base, std::optional<std::string> readAccess) {
  stopLoading();
  html_ = html;
  url_ = base;
  readAccess_ = std::move(readAccess);
  highlights_.clear();
  currentHighlight_ = -1;
  document_ = std::make_unique<Document>(html, base, fontSize_, readAccess_);
  laidOutWidth_ = -1;
  relayout();
  scrollView_->setContentOffset({0, 0});
  loading_ = true;
  uint64_t generation = ++generation_;
  std::weak_ptr<View> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak, generation] {
    if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->finish(generation, std::nullopt);
  });
}

void WebView::finish(uint64_t generation, std::optional<Error> error) {
  if (generation != generation_ || !loading_) return;
  loading_ = false;
  auto keep = shared_from_this();
  if (auto d = navigationDelegate()) {
    if (error) {
      d->didFailNavigation(this, *error);
    } else {
      d->didFinishNavigation(this);
    }
  }
}

void WebView::loadHTMLString(const std::string& html, std::optional<ns::URL> baseURL) {
  // A file base opens its folder to the page (the base itself when it is a folder).
  std::optional<std::string> readAccess;
  if (baseURL && baseURL->isFileURL() && !baseURL->path().empty()) {
    std::error_code ec;
    const std::string path = baseURL->path();
    readAccess = std::filesystem::is_directory(path, ec) ? path : std::filesystem::path(path).parent_path().string();
  }
  load(html, baseURL, readAccess);
}

void WebView::loadFileURL(const ns::URL& url, const ns::URL& readAccessURL) {
  std::string path = url.path();
  std::string allowed = readAccessURL.path();
  bool inside = url.isFileURL() && readAccessURL.isFileURL() && InsideFolder(path, allowed);
  std::ifstream in(path, std::ios::binary);
  if (!inside || !in) {
    fail(Error{WebKitErrorDomain, kNavigationFailed,
               inside ? "The file could not be read." : "The file is outside the folder the view may read."});
    return;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  load(buffer.str(), url, allowed);
}

void WebView::fail(Error error) {
  uint64_t generation = ++generation_;
  loading_ = true;
  std::weak_ptr<View> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak, generation, error] {
    if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->finish(generation, error);
  });
}

void WebView::loadRequest(const ns::URLRequest& request) {
  const ns::URL& url = request.url();
  if (url.isFileURL()) {
    loadFileURL(url, url);
    return;
  }
  std::string scheme = url.scheme().value_or("");
  for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") {
    fail(Error{WebKitErrorDomain, kNavigationFailed, "Unsupported URL: " + url.absoluteString()});
    return;
  }
  stopLoading();
  loading_ = true;
  uint64_t generation = generation_;
  if (!session_) {
    // A page is held whole while it is laid out: a body past the bound (inflated bytes
    // counted) fails the load before it is held.
    ns::URLSessionConfiguration configuration = ns::URLSessionConfiguration::defaultSessionConfiguration();
    configuration.setMaximumBodyLength(kMaximumPageLength);
    session_ = ns::URLSession::sessionWithConfiguration(configuration, {}, dispatch::mainQueue());
  }
  std::weak_ptr<View> weak = weak_from_this();
  session_
      ->dataTaskWithRequestCompletionHandler(
          request,
          [weak, generation, url](std::optional<std::string> data, std::shared_ptr<const ns::HTTPURLResponse> response,
                                  std::optional<ns::URLError> error) {
            auto self = std::static_pointer_cast<WebView>(weak.lock());
            if (!self || generation != self->generation_ || !self->loading_) return;
            if (error || !data) {
              self->finish(generation, Error{WebKitErrorDomain, kNavigationFailed,
                                             error ? error->localizedDescription() : "No data"});
              return;
            }
            self->load(*data, response ? response->url() : url, std::nullopt);
          })
      ->resume();
}

void WebView::stopLoading() {
  loading_ = false;
  ++generation_;
}

std::string WebView::title() const { return document_ ? document_->title() : std::string(); }

double WebView::contentHeight() const { return document_ ? document_->height() : 0; }

namespace {

// The top of an element in page coordinates. An empty anchor ("<a name=…></a>") makes no
// box of its own, so litehtml places it at its container's top: the element after it (the
// heading it names) gives where it stands.
double PlacementTop(const litehtml::element::ptr& el) {
  litehtml::position placement = el->get_placement();
  if (placement.height > 0 || el->get_children_count() > 0 || !el->have_parent()) return placement.y;
  litehtml::element::ptr parent = el->parent();
  const int count = int(parent->get_children_count());
  for (int i = 0; i + 1 < count; ++i) {
    if (parent->get_child(i) == el) return parent->get_child(i + 1)->get_placement().y;
  }
  return placement.y;
}

}  // namespace

std::optional<double> WebView::anchorPosition(const std::string& name) const {
  if (!document_ || !document_->root() || name.empty()) return std::nullopt;
  // Names are compared by hand: a selector built from page text could be malformed.
  std::vector<litehtml::element::ptr> stack{document_->root()};
  while (!stack.empty()) {
    auto el = stack.back();
    stack.pop_back();
    const char* id = el->get_attr("id");
    const char* anchor = el->get_attr("name");
    if ((id && name == id) || (anchor && name == anchor)) return PlacementTop(el);
    for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(int(i)));
  }
  return std::nullopt;
}

std::string WebView::documentText() const {
  if (!document_ || !document_->root()) return {};
  litehtml::tstring text;
  document_->root()->get_text(text);
  return text;
}

void WebView::navigate(const ns::URL& url, NavigationType type) {
  auto keep = shared_from_this();
  auto decide = [weak = weak_from_this(), url](NavigationActionPolicy policy) {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (!self || policy != NavigationActionPolicy::Allow) return;
    // Links within the page scroll; file URLs load; others are for the delegate.
    std::optional<std::string> fragment = url.fragment();
    std::string page = url.absoluteString().substr(0, url.absoluteString().find('#'));
    std::string current =
        self->url_ ? self->url_->absoluteString().substr(0, self->url_->absoluteString().find('#')) : std::string();
    if (fragment && page == current) {
      if (auto y = self->anchorPosition(*fragment)) self->scrollView_->setContentOffset({0, *y});
    } else if (url.isFileURL()) {
      // Every page reached from this one may read what this one could, no more.
      if (self->readAccess_) {
        self->loadFileURL(url, ns::URL::fileURLWithPath(*self->readAccess_));
      } else {
        self->fail(Error{WebKitErrorDomain, kNavigationFailed, "The file is outside the folder the view may read."});
      }
    }
  };
  if (auto d = navigationDelegate()) {
    d->decidePolicyForNavigationAction(this, NavigationAction{url, type}, decide);
  } else {
    decide(NavigationActionPolicy::Allow);
  }
}

bool WebView::activateLinkWithHref(const std::string& href) {
  if (!document_ || !document_->root()) return false;
  std::vector<litehtml::element::ptr> stack{document_->root()};
  while (!stack.empty()) {
    auto el = stack.back();
    stack.pop_back();
    const char* tag = el->get_tagName();
    const char* h = el->get_attr("href");
    if (tag && std::string(tag) == "a" && h && href == h) {
      auto url = ns::URL::URLWithString(Resolve(h, document_->base_ ? document_->base_ : url_));
      if (!url) return false;
      navigate(*url, NavigationType::LinkActivated);
      return true;
    }
    for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(int(i)));
  }
  return false;
}

bool WebView::activateLinkAtPoint(ui::Point point) {
  if (!document_) return false;
  ui::Point p = convertPointToView(point, pageView_.get());
  auto href = document_->click(int(p.x), int(p.y));
  if (!href) return false;
  auto url = ns::URL::URLWithString(Resolve(*href, document_->base_ ? document_->base_ : url_));
  if (!url) return false;
  navigate(*url, NavigationType::LinkActivated);
  return true;
}

// ---- scripts

namespace {

// The text of a single-quoted script string as written between its quotes: a backslash
// takes the next character as it stands, but for the usual control-character escapes.
std::string UnescapeScriptString(const std::string& quoted) {
  std::string text;
  text.reserve(quoted.size());
  for (size_t i = 0; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c == '\\' && i + 1 < quoted.size()) {
      c = quoted[++i];
      if (c == 'n')
        c = '\n';
      else if (c == 'r')
        c = '\r';
      else if (c == 't')
        c = '\t';
      else if (c == 'u' && i + 4 < quoted.size()) {
        char* end = nullptr;
        const std::string hex = quoted.substr(i + 1, 4);
        const unsigned long unit = std::strtoul(hex.c_str(), &end, 16);
        if (end == hex.c_str() + 4 && (unit < 0xD800 || unit > 0xDFFF)) {
          // Written as UTF-8: one to three bytes for a unit of the basic plane.
          if (unit < 0x80) {
            text += char(unit);
          } else if (unit < 0x800) {
            text += char(0xC0 | (unit >> 6));
            text += char(0x80 | (unit & 0x3F));
          } else {
            text += char(0xE0 | (unit >> 12));
            text += char(0x80 | ((unit >> 6) & 0x3F));
            text += char(0x80 | (unit & 0x3F));
          }
          i += 4;
          continue;
        }
      }
    }
    text += c;
  }
  return text;
}

}  // namespace

void WebView::scrollToCurrentHighlight() {
  if (currentHighlight_ < 0 || size_t(currentHighlight_) >= highlights_.size()) return;
  const ui::Rect& r = highlights_[size_t(currentHighlight_)];
  const double visible = scrollView_->bounds().size.height;
  const double top = scrollView_->contentOffset().y;
  if (r.origin.y >= top && r.origin.y + r.size.height <= top + visible) return;
  // The match comes to a third of the way down, within the page.
  double y = r.origin.y - visible / 3;
  y = std::min(y, std::max(0.0, contentHeight() - visible));
  scrollView_->setContentOffset({0, std::max(0.0, y)});
}

void WebView::searchText(const std::string& needle) {
  highlights_.clear();
  if (!document_ || !document_->root() || needle.empty()) return;
  // Each text element holds a word or a space; a match is looked for in the text of each
  // block, and its words are highlighted.
  std::vector<litehtml::element::ptr> words;
  std::vector<litehtml::element::ptr> stack{document_->root()};
  while (!stack.empty()) {
    auto el = stack.back();
    stack.pop_back();
    if (el->get_children_count() == 0) {
      litehtml::tstring t;
      el->get_text(t);
      if (!t.empty()) words.push_back(el);
      continue;
    }
    for (size_t i = el->get_children_count(); i-- > 0;) stack.push_back(el->get_child(int(i)));
  }
  std::string all;
  std::vector<std::pair<size_t, size_t>> spans;  // byte start and end of each word in `all`
  for (const auto& w : words) {
    litehtml::tstring t;
    w->get_text(t);
    spans.emplace_back(all.size(), all.size() + t.size());
    all += t;
  }
  size_t from = 0;
  size_t total = ns::utf16Length(all);
  while (from < total) {
    ns::Range r = ns::find(all, needle, ns::CaseInsensitiveSearch, from);
    if (!r.found()) break;
    size_t start = ns::substringToIndex(all, r.location).size();
    size_t end = ns::substringToIndex(all, r.location + r.length).size();
    ui::Rect box{};
    bool any = false;
    for (size_t i = 0; i < words.size(); ++i) {
      if (spans[i].second <= start || spans[i].first >= end) continue;
      litehtml::position p = words[i]->get_placement();
      ui::Rect wr = ToRect(p);
      box = any ? ui::RectUnion(box, wr) : wr;
      any = true;
    }
    if (any) highlights_.push_back(box);
    from = r.location + std::max<size_t>(r.length, 1);
  }
}

void WebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
  std::string s = script;
  while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.back())) || s.back() == ';')) s.pop_back();
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
  std::optional<ns::Value> result;
  std::smatch m;
  static const std::regex kLocation(R"(document\.location\s*=\s*'#((?:[^'\\]|\\.)*)')");
  static const std::regex kFontSize(R"(document\.body\.style\.fontSize\s*=\s*['"]?([0-9]+(?:\.[0-9]+)?)(px|%)?['"]?)");
  static const std::regex kHighlight(R"(MyApp_HighlightAllOccurencesOfString\('((?:[^'\\]|\\.)*)'\))");
  if (s == "document.body.offsetHeight") {
    result = ns::Value(static_cast<int64_t>(std::lround(contentHeight())));
  } else if (std::regex_match(s, m, kLocation)) {
    std::string anchor = UnescapeScriptString(m[1].str());
    if (auto y = anchorPosition(anchor)) scrollView_->setContentOffset({0, *y});
    result = ns::Value("#" + anchor);
  } else if (std::regex_match(s, m, kFontSize)) {
    double size = std::stod(m[1].str());
    if (m[2].str() == "%") size = 16 * size / 100;
    fontSize_ = std::clamp(size, 1.0, 400.0);
    if (document_) {
      std::optional<ns::URL> base = document_->base_;
      document_ = std::make_unique<Document>(html_, base, fontSize_, readAccess_);
      highlights_.clear();
      currentHighlight_ = -1;
      laidOutWidth_ = -1;
      relayout();
    }
    result = ns::Value(m[1].str());
  } else if (std::regex_match(s, m, kHighlight)) {
    searchText(UnescapeScriptString(m[1].str()));
    currentHighlight_ = highlights_.empty() ? -1 : 0;
    scrollToCurrentHighlight();
    pageView_->setNeedsDisplay();
    result = ns::Value();
  } else if (s == "MyApp_SearchResultCount") {
    result = ns::Value(static_cast<int64_t>(highlights_.size()));
  } else if (s == "MyApp_NextResult()" || s == "MyApp_PrevResult()") {
    // The current match moves round the matches in page order, wrapping at either end.
    if (!highlights_.empty()) {
      const int64_t count = int64_t(highlights_.size());
      const int64_t step = s == "MyApp_NextResult()" ? 1 : -1;
      currentHighlight_ = ((currentHighlight_ < 0 ? 0 : currentHighlight_ + step) % count + count) % count;
      scrollToCurrentHighlight();
      pageView_->setNeedsDisplay();
    }
    result = ns::Value();
  } else if (s == "MyApp_RemoveAllHighlights()") {
    highlights_.clear();
    currentHighlight_ = -1;
    pageView_->setNeedsDisplay();
    result = ns::Value();
  } else if (s.find("function MyApp_") != std::string::npos) {
    // The search script the guide viewer installs: its functions are built in here.
    result = ns::Value();
  }
  std::optional<Error> error;
  if (!result) {
    ns::log("WebView: unsupported script: %@", s.substr(0, 80));
    error = Error{WebKitErrorDomain, kJavaScriptExceptionOccurred, "A JavaScript exception occurred"};
  }
  if (!completion) return;
  ns::Value value = result ? *result : ns::Value();
  dispatch::async(dispatch::mainQueue(),
                  [completion = std::move(completion), value, error] { completion(value, error ? &*error : nullptr); });
}

}  // namespace web
