// The web view on a hostile page: parsed, laid out at two widths, drawn, searched and
// scripted the few ways the screens script it, its links followed. Loaded from a file
// address in a folder of its own, so that it may read nothing else.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ns/RunLoop.h"
#include "platform/ns/URL.h"
#include "platform/ui/Snapshot.h"
#include "platform/web/WebView.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::UseScratchSandbox();
  static const std::string folder = [] {
    const std::string made = fuzzsupport::ScratchFolder() + "/page";
    std::filesystem::create_directories(made);
    return made;
  }();
  const std::string html(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<web::WebView> view = web::WebView::create(ui::RectMake(0, 0, 160, 120));
  view->loadHTMLString(html, ns::URL::fileURLWithPath(folder + "/page.html"));
  ns::RunLoop::main().runUntilIdle();
  view->layoutIfNeeded();
  ui::renderView(*view, 1);
  (void)view->contentHeight();
  (void)view->title();
  (void)view->documentText();
  (void)view->anchorPosition("See");
  view->evaluateJavaScript("document.location = '#See';");
  view->evaluateJavaScript("document.body.style.fontSize = 24");
  view->evaluateJavaScript("MyApp_HighlightAllOccurencesOfString('a')");
  view->setFrame(ui::RectMake(0, 0, 40, 400));
  view->layoutIfNeeded();
  view->activateLinkAtPoint({10, 10});
  ns::RunLoop::main().runUntilIdle();
  view->stopLoading();
  ns::RunLoop::main().runUntilIdle();
  return 0;
}
