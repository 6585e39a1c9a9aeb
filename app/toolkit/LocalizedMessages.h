// Alerts with localized texts belong to the application delegate, which installs its
// presenter here at launch; the toolkit's cells and screens show their messages through
// it. While none is installed nothing is shown.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <string>

// message and title are localization keys or already localized texts; an empty title
// shows none.
using LocalizedMessagePresenter = std::function<void(const std::string& message, const std::string& title)>;
// An empty presenter uninstalls it.
void SetLocalizedMessagePresenter(LocalizedMessagePresenter presenter);
bool LocalizedMessagePresenterInstalled();
void PresentLocalizedMessage(const std::string& message, const std::string& title = {});
