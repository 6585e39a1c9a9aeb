/*
 * Shows a help page by reading its HTML resource, putting it into the shared template and handing
 * the result to the HTML viewer. A followed link to another help page is turned back into a
 * section key and goes through the same loading step, so rows of the contents table and links
 * inside pages share one path.
 */
#include "app/shell/HelpHTMLViewController.h"

#include <filesystem>
#include <optional>

#include "app/base/Localization.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/TextFile.h"

namespace {

// Also the fallback template: with no "help.html" the template is this marker alone, and the page
// replaces all of it.
constexpr char kBodyPlaceholder[] = "#BODY#";
constexpr char kPagePrefix[] = "HelpManual-";
constexpr char kKeyPrefix[] = "HelpManual.";

std::optional<std::string> ReadResource(const std::string& name) {
  std::optional<std::string> path = ns::Bundle::mainBundle()->pathForResourceOfType(name, "html");
  if (!path) return std::nullopt;
  return ns::stringWithContentsOfFileEncoding(*path, "UTF-8");
}

// The search resumes after the inserted text, so a page that itself contains the marker is not
// expanded again. The searched text must not be empty, because an empty one matches everywhere and
// the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::shared_ptr<HelpHTMLViewController> HelpHTMLViewController::create() { return make<HelpHTMLViewController>(); }

const std::string& HelpHTMLViewController::helpBodyTemplate() {
  static const std::string text = ReadResource("help").value_or(kBodyPlaceholder);
  return text;
}

std::string HelpHTMLViewController::pageNameForKey(const std::string& key) {
  std::string name = key;
  for (char& c : name)
    if (c == '.') c = '-';
  return name;
}

// The page is read before the viewer is touched, which is why a failure leaves the current page
// and title alone.
bool HelpHTMLViewController::loadHelp(const std::string& key) {
  std::optional<std::string> page = ReadResource(pageNameForKey(key));
  if (!page) return false;
  loadHTMLStringWithTitle(ReplaceAll(helpBodyTemplate(), kBodyPlaceholder, *page), LocalizedString(key + ".Title"));
  return true;
}

void HelpHTMLViewController::decidePolicyForNavigationAction(
    web::WebView* webView, const web::NavigationAction& action,
    std::function<void(web::NavigationActionPolicy)> decisionHandler) {
  // For a link to "HelpManual-Routes.html" the stem is "HelpManual-Routes". Dropping the 11 prefix
  // characters (sizeof counts the closing null, hence the minus one) leaves "Routes", and the key
  // becomes "HelpManual.Routes".
  if (action.url.scheme().value_or("") == "file") {
    const std::string name = std::filesystem::path(action.url.path()).stem().string();
    if (name.starts_with(kPagePrefix)) {
      // Another help page: it replaces this one in the same viewer; a missing one
      // leaves this page as it is.
      loadHelp(kKeyPrefix + name.substr(sizeof(kPagePrefix) - 1));
      // The viewer's own navigation is cancelled because loadHelp has already supplied the
      // content. Returning here keeps the handler from being called a second time by the base
      // class.
      decisionHandler(web::NavigationActionPolicy::Cancel);
      return;
    }
  }
  // Other files load when they lie in the resources; outside links are asked about.
  HTMLViewController::decidePolicyForNavigationAction(webView, action, std::move(decisionHandler));
}
